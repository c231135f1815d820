/*
 * Reads JSON text into a tree of Values and writes such a tree back as UTF-8. parse() decodes the
 * bytes, then a recursive-descent Parser walks the text with one shared position, m_i; a failure
 * travels up as nullopt, so the caller gets a whole tree or nothing. write() hands the tree to a
 * Writer, which appends to one buffer by the same kind of recursion. NaN and the infinities, which
 * standard JSON lacks, are both read and written. Doubles are written with a point or an exponent,
 * which is what makes the Parser read them back as doubles and not as integers.
 */
#include "core/jsonvalue.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace velmora::core::jsonvalue {

// ---- Object ------------------------------------------------------------------------------------

Object::Object(std::initializer_list<Member> members) {
    // Going through insert() means a key listed twice keeps its first place and its last value.
    for (const Member &m : members)
        insert(m.first, m.second);
}

// Scans the members so that keys stay unique and in the order of their first insertion: a=1, b=2,
// a=3 leaves a=3 followed by b=2.
void Object::insert(const QString &key, Value value) {
    for (Member &m : m_members) {
        if (m.first == key) {
            m.second = std::move(value);
            return;
        }
    }
    m_members.emplace_back(key, std::move(value));
}

bool Object::contains(const QString &key) const { return find(key) != nullptr; }

// Null when the key is absent. The result points at the stored value itself, so it must not be
// used after that member is removed.
const Value *Object::find(const QString &key) const {
    for (const Member &m : m_members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

// A missing key and a stored null both give a null Value; contains() tells them apart.
Value Object::value(const QString &key) const {
    const Value *v = find(key);
    return v ? *v : Value();
}

bool Object::remove(const QString &key) {
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        if (it->first == key) {
            m_members.erase(it);
            return true;
        }
    }
    return false;
}

// Compares member by member in order, so the same keys and values inserted in another order are
// not equal.
bool Object::operator==(const Object &other) const { return m_members == other.m_members; }

// ---- Value -------------------------------------------------------------------------------------

bool Value::to_bool(bool fallback) const { return is_bool() ? std::get<bool>(m_v) : fallback; }

// A double is not converted, even a whole one: 3.0 gives the fallback.
qint64 Value::to_int(qint64 fallback) const { return is_int() ? std::get<qint64>(m_v) : fallback; }

// Accepts integers too, since a number written without a point is stored as qint64. Beyond 2^53
// the conversion may round: 9007199254740993 becomes 9007199254740992.
double Value::to_double(double fallback) const {
    if (is_double())
        return std::get<double>(m_v);
    if (is_int())
        return double(std::get<qint64>(m_v));
    return fallback;
}

QString Value::to_string(const QString &fallback) const { return is_string() ? std::get<QString>(m_v) : fallback; }

// Returns a copy, and an empty array for any other type, so an empty result does not prove that
// the value was an array.
Array Value::to_array() const { return is_array() ? std::get<Array>(m_v) : Array(); }

Object Value::to_object() const { return is_object() ? std::get<Object>(m_v) : Object(); }

// ---- Reading -----------------------------------------------------------------------------------

namespace {

// Parses one text once. It keeps only a reference to the text, which must outlive it. Each parsing
// method starts with m_i on the first character of its item and, on success, leaves it just past
// the last one; after a failure the position no longer matters, because the whole parse is given
// up.
class Parser {
public:
    explicit Parser(const QString &text) : m_s(text), m_n(text.size()) {}

    std::optional<Value> document() {
        skip_space();
        std::optional<Value> v = value(0);
        if (!v)
            return std::nullopt;
        skip_space();
        // Anything but space after the value rejects the whole text. This also catches "01", where
        // number() stops after the zero, and "truex", where literal() stops before the x.
        if (m_i != m_n)
            return std::nullopt;
        return v;
    }

private:
    // Bounds the recursion of value(), object() and array(), so deeply nested input fails cleanly
    // before it can exhaust the stack. The outermost value has depth 0, so 513 nested brackets
    // pass and one more fails.
    static constexpr int K_MAX_DEPTH = 512;

    void skip_space() {
        while (m_i < m_n) {
            const char16_t c = m_s[m_i].unicode();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                break;
            ++m_i;
        }
    }

    // Moves on only after a full match. Near the end of the text mid() returns a shorter piece,
    // which simply does not match.
    bool literal(QLatin1String word) {
        if (m_s.mid(m_i, word.size()) != word)
            return false;
        m_i += word.size();
        return true;
    }

    std::optional<Value> value(int depth) {
        if (m_i >= m_n || depth > K_MAX_DEPTH)
            return std::nullopt;
        const char16_t c = m_s[m_i].unicode();
        switch (c) {
        case u'{': return object(depth);
        case u'[': return array(depth);
        case u'"': {
            std::optional<QString> s = string();
            if (!s)
                return std::nullopt;
            return Value(*s);
        }
        case u't': return literal(QLatin1String("true")) ? std::optional<Value>(Value(true)) : std::nullopt;
        case u'f': return literal(QLatin1String("false")) ? std::optional<Value>(Value(false)) : std::nullopt;
        case u'n': return literal(QLatin1String("null")) ? std::optional<Value>(Value()) : std::nullopt;
        case u'N':
            return literal(QLatin1String("NaN")) ? std::optional<Value>(Value(std::numeric_limits<double>::quiet_NaN()))
                                                 : std::nullopt;
        case u'I':
            return literal(QLatin1String("Infinity"))
                       ? std::optional<Value>(Value(std::numeric_limits<double>::infinity()))
                       : std::nullopt;
        // Also takes every character that can start no value; number() then finds no digit and
        // fails.
        default: return number();
        }
    }

    // At an opening bracket's inner side: true (and past it) when the closing bracket follows at once.
    bool closes_at_once(char16_t close) {
        skip_space();
        if (m_i < m_n && m_s[m_i] == close) {
            ++m_i;
            return true;
        }
        return false;
    }

    // After a member or an element: 1 when a comma follows, 0 when the closing bracket does
    // (both are passed), -1 for anything else.
    int after_item(char16_t close) {
        skip_space();
        if (m_i < m_n && m_s[m_i] == u',') {
            ++m_i;
            return 1;
        }
        if (m_i < m_n && m_s[m_i] == close) {
            ++m_i;
            return 0;
        }
        return -1;
    }

    // Called with m_i on the opening brace, which value() has already seen.
    std::optional<Value> object(int depth) {
        ++m_i; // {
        Object obj;
        if (closes_at_once(u'}'))
            return Value(std::move(obj));
        for (;;) {
            skip_space();
            // Checked on each round, so a comma must be followed by another key: {"a":1,} fails
            // here.
            if (m_i >= m_n || m_s[m_i] != u'"')
                return std::nullopt;
            std::optional<QString> key = string();
            if (!key)
                return std::nullopt;
            skip_space();
            if (m_i >= m_n || m_s[m_i] != u':')
                return std::nullopt;
            ++m_i;
            skip_space();
            std::optional<Value> v = value(depth + 1);
            if (!v)
                return std::nullopt;
            // For a repeated key the last value wins, at the place of the first.
            obj.insert(*key, std::move(*v));
            const int next = after_item(u'}');
            if (next < 0)
                return std::nullopt;
            if (next == 0)
                return Value(std::move(obj));
        }
    }

    std::optional<Value> array(int depth) {
        ++m_i; // [
        Array arr;
        if (closes_at_once(u']'))
            return Value(std::move(arr));
        for (;;) {
            skip_space();
            // After a comma an element is required: in [1,] the closing bracket reaches number(),
            // which rejects it.
            std::optional<Value> v = value(depth + 1);
            if (!v)
                return std::nullopt;
            arr.push_back(std::move(*v));
            const int next = after_item(u']');
            if (next < 0)
                return std::nullopt;
            if (next == 0)
                return Value(std::move(arr));
        }
    }

    // The value of one hex digit in either case, or -1 for any other character.
    static int hex(char16_t c) {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    // Needs m_i on the opening quote, as both callers have checked, and returns the text with its
    // escapes resolved.
    std::optional<QString> string() {
        ++m_i; // opening quote
        QString out;
        while (m_i < m_n) {
            const char16_t c = m_s[m_i].unicode();
            if (c == u'"') {
                ++m_i;
                return out;
            }
            if (c < 0x20)
                return std::nullopt; // control characters must be escaped
            if (c != u'\\') {
                out.append(QChar(c));
                ++m_i;
                continue;
            }
            // Steps from the backslash to the escape letter; a text that ends there is invalid.
            if (++m_i >= m_n)
                return std::nullopt;
            const char16_t e = m_s[m_i++].unicode();
            switch (e) {
            case u'"': out.append(QLatin1Char('"')); break;
            case u'\\': out.append(QLatin1Char('\\')); break;
            case u'/': out.append(QLatin1Char('/')); break;
            case u'b': out.append(QLatin1Char('\b')); break;
            case u'f': out.append(QLatin1Char('\f')); break;
            case u'n': out.append(QLatin1Char('\n')); break;
            case u'r': out.append(QLatin1Char('\r')); break;
            case u't': out.append(QLatin1Char('\t')); break;
            case u'u': {
                // Checks for all four digits at once, so the loop below can index without a test
                // of its own.
                if (m_i + 4 > m_n)
                    return std::nullopt;
                int code = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = hex(m_s[m_i + k].unicode());
                    if (h < 0)
                        return std::nullopt;
                    // Each digit shifts the earlier ones up by four bits: for 00e9 the code ends
                    // as 14 * 16 + 9 = 233.
                    code = code * 16 + h;
                }
                m_i += 4;
                out.append(QChar(char16_t(code))); // escaped surrogate pairs join by themselves
                break;
            }
            default: return std::nullopt;
            }
        }
        // The text ended before a closing quote.
        return std::nullopt;
    }

    // Walks the number's grammar by hand first, because from_chars alone would accept forms that
    // JSON forbids, such as "1." or "007". Without a point or exponent the result is a qint64 if
    // it fits, else a double.
    std::optional<Value> number() {
        const qsizetype start = m_i;
        bool is_float = false;
        if (m_i < m_n && m_s[m_i] == u'-') {
            ++m_i;
            if (literal(QLatin1String("Infinity")))
                return Value(-std::numeric_limits<double>::infinity());
        }
        auto digit = [&](qsizetype i) { return i < m_n && m_s[i] >= u'0' && m_s[i] <= u'9'; };
        if (!digit(m_i))
            return std::nullopt;
        // A leading zero stands alone; a digit after it is left for the caller, which rejects it.
        if (m_s[m_i] == u'0')
            ++m_i;
        else
            while (digit(m_i))
                ++m_i;
        if (m_i < m_n && m_s[m_i] == u'.') {
            is_float = true;
            ++m_i;
            if (!digit(m_i))
                return std::nullopt;
            while (digit(m_i))
                ++m_i;
        }
        if (m_i < m_n && (m_s[m_i] == u'e' || m_s[m_i] == u'E')) {
            is_float = true;
            ++m_i;
            if (m_i < m_n && (m_s[m_i] == u'+' || m_s[m_i] == u'-'))
                ++m_i;
            if (!digit(m_i))
                return std::nullopt;
            while (digit(m_i))
                ++m_i;
        }
        const std::string text = m_s.mid(start, m_i - start).toStdString();
        if (!is_float) {
            qint64 i = 0;
            // from_chars ignores the locale, so the decimal point is read the same on every
            // system.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
            if (ec == std::errc() && end == text.data() + text.size())
                return Value(i);
            // Too large for 64 bits: kept as the nearest float.
        }
        double d = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (end != text.data() + text.size())
            return std::nullopt;
        if (ec == std::errc::result_out_of_range)
            d = text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return Value(d);
    }

    const QString &m_s;
    qsizetype m_n;
    qsizetype m_i = 0;
};

} // namespace

std::optional<Value> parse(const QByteArray &utf8) {
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes. ConvertInitialBom keeps a leading byte order mark as a character, which the Parser
    // then rejects as the start of a value.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(utf8);
    // The decoder works lazily, so its error state is meaningful only after the conversion to
    // QString above.
    if (decoder.hasError())
        return std::nullopt;
    return Parser(text).document();
}

// ---- Writing -----------------------------------------------------------------------------------

namespace {

// Shortest text that reads back as the same double, with a point or an exponent: a fixed form
// while the decimal exponent lies in [-4, 16), else "d.ddde+XX".
void append_double(QByteArray &out, double d) {
    if (std::isnan(d)) {
        out += "NaN";
        return;
    }
    if (std::isinf(d)) {
        out += d < 0 ? "-Infinity" : "Infinity";
        return;
    }
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that still identify the double. The
    // longest results, such as -1.7976931348623157e+308, take 24 characters, so the buffer cannot
    // run out. No terminating zero is written, hence the range constructor below.
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string sci(buf, res.ptr); // e.g. "-1.2345e+03"
    const size_t epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    const int exp = std::stoi(sci.substr(epos + 1));
    bool negative = false;
    if (!mant.empty() && mant[0] == '-') {
        negative = true;
        mant.erase(0, 1);
    }
    std::string digits;
    for (char c : mant)
        if (c != '.')
            digits += c;
    // The value equals 0.digits times ten to the power decpt: 1234.5 has digits 12345 and exponent
    // 3, so decpt is 4.
    const int decpt = exp + 1; // position of the point after the first digit's place
    std::string text;
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            // 0.001 has digits 1 and decpt -2, so two zeros go between the point and the digit.
            text = "0." + std::string(size_t(-decpt), '0') + digits;
        } else if (size_t(decpt) >= digits.size()) {
            // 1500 has digits 15 and decpt 4: two zeros fill it up to 1500, and ".0" keeps it a
            // double when read back.
            text = digits + std::string(size_t(decpt) - digits.size(), '0') + ".0";
        } else {
            text = digits.substr(0, size_t(decpt)) + "." + digits.substr(size_t(decpt));
        }
    } else {
        text = digits.substr(0, 1);
        if (digits.size() > 1) {
            // Appended in two steps: GCC 12 at -O3 takes the temporary of "." + substr for an
            // overflowing copy (-Wstringop-overflow) and stops the Release build.
            text += '.';
            text.append(digits, 1);
        }
        char e[16];
        // The sign is printed separately and the exponent padded to two digits: 1e-7 gives
        // "1e-07".
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        text += e;
    }
    if (negative)
        out += '-';
    out += text.c_str();
}

// Builds one document in m_out. It refers to the caller's options without copying them, so they
// must outlive it.
class Writer {
public:
    explicit Writer(const WriteOptions &o) : m_o(o) {
        // Tests for null, not empty, so a caller can ask for an empty separator. With indentation
        // the default comma has no trailing space, because a line break follows it.
        m_item = !o.item_separator.isNull() ? o.item_separator.toUtf8() : QByteArray(o.indent >= 0 ? "," : ", ");
        m_key = !o.key_separator.isNull() ? o.key_separator.toUtf8() : QByteArray(": ");
    }

    // Appends v and, through recursion, all it contains. The level serves only the indentation;
    // the caller has already placed the cursor where v begins.
    void value(const Value &v, int level) {
        switch (v.type()) {
        case Value::Type::Null: m_out += "null"; break;
        case Value::Type::Bool: m_out += v.to_bool() ? "true" : "false"; break;
        case Value::Type::Int: m_out += QByteArray::number(v.to_int()); break;
        case Value::Type::Double: append_double(m_out, v.to_double()); break;
        case Value::Type::String: string(v.to_string()); break;
        case Value::Type::Array: {
            const Array &a = *v.array();
            if (a.empty()) {
                m_out += "[]";
                break;
            }
            m_out += '[';
            for (size_t i = 0; i < a.size(); ++i) {
                if (i)
                    m_out += m_item;
                newline(level + 1);
                value(a[i], level + 1);
            }
            // Back at the container's own level, so the closing bracket lines up with the line
            // that opened it.
            newline(level);
            m_out += ']';
            break;
        }
        case Value::Type::Object: {
            const Object &o = *v.object();
            if (o.empty()) {
                m_out += "{}";
                break;
            }
            m_out += '{';
            bool first = true;
            for (const auto &[key, member] : o) {
                if (!first)
                    m_out += m_item;
                first = false;
                newline(level + 1);
                string(key);
                m_out += m_key;
                value(member, level + 1);
            }
            newline(level);
            m_out += '}';
            break;
        }
        }
    }

    QByteArray result() const { return m_out; }

private:
    void newline(int level) {
        // A negative indent means everything on one line; an indent of 0 still breaks lines, only
        // without spaces.
        if (m_o.indent < 0)
            return;
        m_out += '\n';
        m_out += QByteArray(qsizetype(level) * m_o.indent, ' ');
    }

    void string(const QString &s) {
        static const char k_hex[] = "0123456789abcdef";
        m_out += '"';
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar ch = s[i];
            const char16_t c = ch.unicode();
            switch (c) {
            // Inside this switch, continue goes on with the next character of the loop and skips
            // the general handling below.
            case u'"': m_out += "\\\""; continue;
            case u'\\': m_out += "\\\\"; continue;
            case u'\n': m_out += "\\n"; continue;
            case u'\r': m_out += "\\r"; continue;
            case u'\t': m_out += "\\t"; continue;
            case u'\b': m_out += "\\b"; continue;
            case u'\f': m_out += "\\f"; continue;
            default: break;
            }
            // A lone surrogate has no UTF-8 form: its escape is the only way to read it back.
            const bool paired = ch.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
            // In ASCII mode a surrogate pair also comes through here, one half per round, giving
            // two escapes that the Parser joins again. Code 0x7f is escaped in that mode as well.
            if (c < 0x20 || (m_o.ascii && c > 0x7e) || (ch.isSurrogate() && !paired)) {
                m_out += "\\u";
                m_out += k_hex[(c >> 12) & 0xf];
                m_out += k_hex[(c >> 8) & 0xf];
                m_out += k_hex[(c >> 4) & 0xf];
                m_out += k_hex[c & 0xf];
            } else if (c < 0x80) {
                m_out += char(c);
            } else if (paired) {
                // Both halves must be converted together to form one UTF-8 sequence; the extra
                // step then skips the low half.
                m_out += s.mid(i, 2).toUtf8();
                ++i;
            } else {
                m_out += QString(ch).toUtf8();
            }
        }
        m_out += '"';
    }

    const WriteOptions &m_o;
    QByteArray m_item, m_key, m_out;
};

} // namespace

QByteArray write(const Value &v, const WriteOptions &options) {
    Writer w(options);
    w.value(v, 0);
    return w.result();
}

} // namespace velmora::core::jsonvalue
