#pragma once
// A JSON value whose objects keep the order in which their keys were first added, with a reader and
// the one writer of the JSON files whose layout is fixed (settings.json and the like).
//
// Numbers keep their kind: an integer stays an integer ("3"), a float is written in its shortest
// round-trip form with a point or an exponent ("3.0", "1e-05", "1e+16").
#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace velmora::core::jsonvalue {

class Value;
using Array = std::vector<Value>;

// Members in insertion order; a key appears once. Lookups are linear: these maps are small.
class Object {
public:
    using Member = std::pair<QString, Value>;
    using const_iterator = std::vector<Member>::const_iterator;
    Object();
    Object(std::initializer_list<Member> members);

    // Replaces the value of an existing key in its place, or appends a new key at the end.
    void insert(const QString &key, Value value);
    bool contains(const QString &key) const;
    // The member's value, or nullptr.
    const Value *find(const QString &key) const;
    // The member's value, or null.
    Value value(const QString &key) const;
    bool remove(const QString &key);

    qsizetype size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;
    const std::vector<Member> &members() const { return m_members; }
    bool operator==(const Object &other) const;

private:
    std::vector<Member> m_members;
};

class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Array, Object };

    Value() = default; // null
    Value(std::nullptr_t) {}
    Value(bool b) : m_v(b) {}
    Value(int i) : m_v(qint64(i)) {}
    Value(qint64 i) : m_v(i) {}
    Value(double d) : m_v(d) {}
    Value(const QString &s) : m_v(s) {}
    Value(const char *utf8) : m_v(QString::fromUtf8(utf8)) {}
    Value(Array a) : m_v(std::move(a)) {}
    Value(Object o) : m_v(std::move(o)) {}

    Type type() const { return Type(m_v.index()); }
    bool is_null() const { return type() == Type::Null; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_int() const { return type() == Type::Int; }
    bool is_double() const { return type() == Type::Double; }
    bool is_number() const { return is_int() || is_double(); }
    bool is_string() const { return type() == Type::String; }
    bool is_array() const { return type() == Type::Array; }
    bool is_object() const { return type() == Type::Object; }

    // Typed reads; a value of another type gives the fallback (an integer reads as a double too).
    bool to_bool(bool fallback = false) const;
    qint64 to_int(qint64 fallback = 0) const;
    double to_double(double fallback = 0.0) const;
    QString to_string(const QString &fallback = {}) const;
    Array to_array() const;
    Object to_object() const;
    // Views without a copy; nullptr for another type.
    const Array *array() const { return std::get_if<Array>(&m_v); }
    const Object *object() const { return std::get_if<Object>(&m_v); }

    // Equal type and value (an integer 1 and a float 1.0 differ).
    bool operator==(const Value &other) const { return m_v == other.m_v; }

private:
    std::variant<std::nullptr_t, bool, qint64, double, QString, Array, Object> m_v{nullptr};
};

inline Object::Object() = default;
inline qsizetype Object::size() const { return qsizetype(m_members.size()); }
inline bool Object::empty() const { return m_members.empty(); }
inline Object::const_iterator Object::begin() const { return m_members.begin(); }
inline Object::const_iterator Object::end() const { return m_members.end(); }

// Reads one JSON text (UTF-8). Nothing when the bytes are not valid UTF-8 or not valid JSON.
// Objects keep the file's key order; a repeated key keeps its first place and its last value.
// Besides standard JSON, NaN, Infinity and -Infinity are read (the writer writes them); a text that
// starts with a byte-order mark does not read.
std::optional<Value> parse(const QByteArray &utf8);

struct WriteOptions {
    int indent = 2;         // spaces per level; -1 writes everything on one line
    bool ascii = true;      // every character outside ASCII as \u escapes (surrogate pairs beyond U+FFFF)
    QString item_separator; // default: "," with an indent, ", " without
    QString key_separator;  // default: ": "
};

// Writes v as JSON text (UTF-8): members on lines of their own indented per level, empty lists and
// maps as [] and {}, no line break after the last character.
QByteArray write(const Value &v, const WriteOptions &options = {});

} // namespace velmora::core::jsonvalue
