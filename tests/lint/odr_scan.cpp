// odr_scan ROOT PROGRAM...: reads the debug information of each linked program and reports every
// class, struct, union or enum of our own sources (below ROOT/src, tests, bench or fuzz) whose
// qualified name is defined in two different files within one program. Another work tree of the
// project (beside ROOT, or any folder holding the project's CMakeLists.txt and src) counts as ROOT,
// and so does a tree since removed whose file is one of ROOT's: a compiler cache shared between
// them hands out objects compiled in another. Two definitions under one name are one type to the
// linker, which keeps one copy of their inline functions for both: a program holding both runs one
// type's code on the other's objects. Types in unnamed namespaces and inside functions, and
// lambdas, belong to their own file and are left out.
//
// Exit status: 0 when every program is clean, 1 when a name is defined twice, 2 when a program
// cannot be read.
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Place {
    std::string file; // below ROOT
    int line = 0;
    long size = -1; // bytes; -1 for none (an enum without a size)
};

struct Scan {
    fs::path root;
    std::map<std::string, std::vector<Place>> defined; // name -> its definitions in different files
    std::map<std::string, bool> trees;                 // folder -> whether it is a work tree of ours
};

bool is_tree(Scan &scan, const std::string &folder) {
    const auto [it, fresh] = scan.trees.try_emplace(folder, false);
    if (fresh) {
        const fs::path f(folder);
        std::error_code e;
        it->second = f == scan.root || f.parent_path() == scan.root.parent_path() ||
                     (fs::is_regular_file(f / "CMakeLists.txt", e) && fs::is_directory(f / "src", e));
    }
    return it->second;
}

// The path below its work tree ("src/online/http.h") when it is one of our sources; else empty.
// A folder above the work tree may itself be called "src" or "tests" (a clone in ~/src/velmora),
// so every such place is tried from the left until one is below a work tree. The tree an object was
// compiled in may be gone (a cached object from a clone since removed): a path whose part below the
// place names a file of ROOT is ours too.
std::string ours(Scan &scan, const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string_view rest = std::string_view(path).substr(slash);
        const bool top = rest.starts_with("/src/") || rest.starts_with("/tests/") || rest.starts_with("/bench/") ||
                         rest.starts_with("/fuzz/");
        if (!top)
            continue;
        std::error_code e;
        if (is_tree(scan, path.substr(0, slash)) || fs::is_regular_file(scan.root / rest.substr(1), e))
            return path.substr(slash + 1);
    }
    return {};
}

bool is_type(int tag) {
    return tag == DW_TAG_class_type || tag == DW_TAG_structure_type || tag == DW_TAG_union_type ||
           tag == DW_TAG_enumeration_type;
}

void record(Scan &scan, Dwarf_Die *die, const std::string &name, const fs::path &comp_dir) {
    const char *decl = dwarf_decl_file(die);
    if (decl == nullptr)
        return;
    fs::path file(decl);
    if (file.is_relative())
        file = comp_dir / file;
    Place place{ours(scan, file.lexically_normal().string())};
    if (place.file.empty())
        return;
    dwarf_decl_line(die, &place.line);
    place.size = dwarf_bytesize(die);
    std::vector<Place> &places = scan.defined[name];
    for (const Place &p : places)
        if (p.file == place.file)
            return;
    places.push_back(place);
}

// Walks the children of a namespace or a type; scope is the qualified name so far ("" or "a::b::").
void walk(Scan &scan, Dwarf_Die *parent, const std::string &scope, const fs::path &comp_dir) {
    Dwarf_Die child;
    if (dwarf_child(parent, &child) != 0)
        return;
    do {
        const int tag = dwarf_tag(&child);
        const char *name = dwarf_diename(&child);
        if (tag == DW_TAG_namespace) {
            if (name != nullptr) // an unnamed namespace is its file's own
                walk(scan, &child, scope + name + "::", comp_dir);
        } else if (is_type(tag) && name != nullptr &&
                   std::string_view(name).find("<lambda") == std::string_view::npos) {
            const std::string qualified = scope + name;
            if (!dwarf_hasattr(&child, DW_AT_declaration))
                record(scan, &child, qualified, comp_dir);
            walk(scan, &child, qualified + "::", comp_dir); // nested types
        }
    } while (dwarf_siblingof(&child, &child) == 0);
}

// 0 clean, 1 names defined twice, 2 unreadable.
int scan_program(const char *program, const fs::path &root) {
    const int fd = open(program, O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "odr: cannot open %s\n", program);
        return 2;
    }
    Dwarf *dwarf = dwarf_begin(fd, DWARF_C_READ);
    if (dwarf == nullptr) {
        std::fprintf(stderr, "odr: %s has no debug information (%s)\n", program, dwarf_errmsg(-1));
        close(fd);
        return 2;
    }
    Scan scan{root, {}, {}};
    Dwarf_Off offset = 0, next = 0;
    size_t header = 0;
    while (dwarf_nextcu(dwarf, offset, &next, &header, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die cu;
        if (dwarf_offdie(dwarf, offset + header, &cu) != nullptr) {
            Dwarf_Attribute attr;
            const char *dir = dwarf_formstring(dwarf_attr(&cu, DW_AT_comp_dir, &attr));
            walk(scan, &cu, "", dir != nullptr ? fs::path(dir) : fs::path());
        }
        offset = next;
    }
    dwarf_end(dwarf);
    close(fd);

    int twice = 0;
    const std::string name = fs::path(program).filename().string();
    for (const auto &[type, places] : scan.defined) {
        if (places.size() < 2)
            continue;
        ++twice;
        std::printf("odr: %s is defined in %zu files in %s:\n", type.c_str(), places.size(), name.c_str());
        for (const Place &p : places) {
            if (p.size >= 0)
                std::printf("  %s:%d (%ld bytes)\n", p.file.c_str(), p.line, p.size);
            else
                std::printf("  %s:%d\n", p.file.c_str(), p.line);
        }
    }
    return twice > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: odr_scan ROOT PROGRAM...\n");
        return 2;
    }
    fs::path root = fs::weakly_canonical(argv[1]);
    if (!root.has_filename())
        root = root.parent_path();
    int status = 0;
    for (int i = 2; i < argc; ++i)
        status = std::max(status, scan_program(argv[i], root));
    return status;
}
