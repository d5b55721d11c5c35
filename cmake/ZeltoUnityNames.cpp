// The unity-batch name check: a library's or suite's files are compiled a
// few at a time as one translation unit, so two of its files that each keep
// a name of their own (in an unnamed namespace, or static) would clash, or,
// worse, overload each other silently. Which files share a batch changes as
// files are added, so the rule is kept for the whole target: a name private
// to a file is unique among the files of its target.
//
//   zelto_unity_names <manifest> <stamp>
//
// The manifest has one line per target: its name, a tab, and its sources
// separated by ';'. The scan is by lines and braces, not a parser: it reads
// the declarations that start at the beginning of a line in the file's own
// scope, the way this project's code is laid out.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string withoutLiteralsAndComments(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    enum class State { code, line, block, string, character, raw } state = State::code;
    std::string rawEnd;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case State::code:
            if (c == '/' && next == '/') {
                state = State::line;
                ++i;
            } else if (c == '/' && next == '*') {
                state = State::block;
                ++i;
            } else if (c == 'R' && next == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
                const size_t open = text.find('(', i + 2);
                if (open == std::string::npos) {
                    out += c;
                    break;
                }
                rawEnd = ")" + text.substr(i + 2, open - i - 2) + "\"";
                out += "\"\"";
                state = State::raw;
                i = open;
            } else if (c == '"') {
                out += "\"\"";
                state = State::string;
            } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))) {
                out += "''";
                state = State::character;
            } else {
                out += c;
            }
            break;
        case State::line:
            if (c == '\n') {
                out += c;
                state = State::code;
            }
            break;
        case State::block:
            if (c == '\n') {
                out += c;
            } else if (c == '*' && next == '/') {
                state = State::code;
                ++i;
            }
            break;
        case State::string:
        case State::character:
            if (c == '\\') {
                ++i;
            } else if ((state == State::string && c == '"') || (state == State::character && c == '\'')) {
                state = State::code;
            } else if (c == '\n') {
                out += c;
                state = State::code;
            }
            break;
        case State::raw:
            if (c == '\n') {
                out += c;
            } else if (text.compare(i, rawEnd.size(), rawEnd) == 0) {
                i += rawEnd.size() - 1;
                state = State::code;
            }
            break;
        }
    }
    return out;
}

struct Declared {
    std::string name;
    std::string alias;  // what a `using name = ...;` names, spaces dropped
};

// The name a line at file scope declares, if it declares one.
Declared declaredName(std::string line)
{
    static const std::regex attribute(R"(^\[\[[^\]]*\]\]\s*)");
    static const std::vector<std::regex> patterns = {
        std::regex(R"(^(?:template\s*<[^>]*>\s*)?(?:struct|class|union)\s+(\w+)\s*(?:final\s*)?(?:[:{]|$))"),
        std::regex(R"(^enum(?:\s+class)?\s+(\w+))"),
        std::regex(R"(^using\s+(\w+)\s*=)"),
        std::regex(R"(^(?:static\s+|inline\s+)*(?:constexpr|const)\s+[\w:<>,\s\*&]+?\b(\w+)\s*(?:=|\{|\[|\())"),
        std::regex(R"(^(?:static\s+|inline\s+|constexpr\s+)*(?:[\w:]+(?:<[^;{}()]*>)?[\s\*&]+)+(\w+)\s*\((?!\*))"),
        std::regex(R"(^(?:static\s+)?(?:thread_local\s+)?[\w:]+(?:<[^;{}()]*>)?\s+(\w+)\s*(?:=|;|\{))"),
    };
    static const std::set<std::string> keywords = {"operator", "if", "for", "while", "switch", "return", "main",
                                                   "namespace", "TEST", "TEST_F", "TEST_P", "Q_OBJECT"};
    static const std::regex alias(R"(^using\s+(\w+)\s*=\s*([^;]*);)");
    line = std::regex_replace(line, attribute, "");
    std::smatch match;
    if (std::regex_search(line, match, alias)) {
        std::string target = match[2].str();
        target.erase(std::remove_if(target.begin(), target.end(), [](unsigned char c) { return std::isspace(c); }),
                     target.end());
        return {match[1].str(), target};
    }
    for (const auto& pattern : patterns) {
        if (std::regex_search(line, match, pattern)) {
            // `Type Class::member(...)` defines a member, which is not the
            // file's own.
            const auto start = static_cast<size_t>(match.position(1));
            if (keywords.count(match[1].str()) || (start > 0 && line[start - 1] == ':'))
                return {};
            return {match[1].str(), {}};
        }
    }
    return {};
}

// Each private name of the file, with what it names when it is an alias.
std::map<std::string, std::string> privateNames(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = withoutLiteralsAndComments(buffer.str());

    // What a brace opens: an unnamed namespace, a named one (or an extern
    // block), or something else.
    const auto opens = [](std::string before) {
        while (!before.empty() && std::isspace(static_cast<unsigned char>(before.back()))) {
            before.pop_back();
        }
        const auto wordStart = [&](size_t end) {
            size_t start = end;
            while (start > 0 && (std::isalnum(static_cast<unsigned char>(before[start - 1])) || before[start - 1] == '_'
                                 || before[start - 1] == ':' || before[start - 1] == '"')) {
                --start;
            }
            return start;
        };
        const size_t last = wordStart(before.size());
        const std::string word = before.substr(last);
        if (word == "namespace") {
            return 2;
        }
        std::string rest = before.substr(0, last);
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) {
            rest.pop_back();
        }
        const std::string previous = rest.substr(wordStart(rest.size()));
        return previous == "namespace" || previous == "extern" ? 1 : 0;
    };
    std::map<std::string, std::string> names;
    int depth = 0;
    std::vector<int> namespaces;  // the depths at which a namespace opened
    std::vector<int> unnamed;     // those of unnamed namespaces
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t");
        const bool fileScope = depth == static_cast<int>(namespaces.size());
        if (fileScope && first == 0 && line[0] != '#' && line[0] != '}' && line[0] != ':' && line[0] != ',') {
            const bool keeps = !unnamed.empty() || line.rfind("static ", 0) == 0 || line.rfind("const ", 0) == 0
                               || line.rfind("constexpr ", 0) == 0;
            if (keeps && line.rfind("namespace", 0) != 0) {
                const Declared declared = declaredName(line);
                if (!declared.name.empty()) {
                    names.emplace(declared.name, declared.alias);
                }
            }
        }
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '{') {
                const int kind = opens(line.substr(0, i));
                if (kind > 0) {
                    namespaces.push_back(depth);
                }
                if (kind == 2) {
                    unnamed.push_back(depth);
                }
                ++depth;
            } else if (line[i] == '}') {
                --depth;
                if (!namespaces.empty() && namespaces.back() == depth) {
                    namespaces.pop_back();
                    if (!unnamed.empty() && unnamed.back() == depth) {
                        unnamed.pop_back();
                    }
                }
            }
        }
    }
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: zelto_unity_names <manifest> <stamp>\n";
        return 2;
    }
    std::ifstream manifest(argv[1]);
    std::string entry;
    std::map<std::string, std::map<std::string, std::string>> cache;
    int clashes = 0;
    while (std::getline(manifest, entry)) {
        const auto tab = entry.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        const std::string target = entry.substr(0, tab);
        std::map<std::string, std::vector<std::string>> owners;
        std::map<std::string, std::set<std::string>> meanings;  // an alias's target, or "" for anything else
        std::istringstream sources(entry.substr(tab + 1));
        std::string source;
        while (std::getline(sources, source, ';')) {
            if (source.size() < 4 || source.compare(source.size() - 4, 4, ".cpp") != 0) {
                continue;
            }
            auto found = cache.find(source);
            if (found == cache.end()) {
                found = cache.emplace(source, privateNames(source)).first;
            }
            for (const auto& [name, alias] : found->second) {
                owners[name].push_back(source);
                meanings[name].insert(alias);
            }
        }
        for (const auto& [name, files] : owners) {
            // The same alias of the same type may be declared again.
            const auto& meaning = meanings[name];
            if (files.size() < 2 || (meaning.size() == 1 && !meaning.begin()->empty())) {
                continue;
            }
            ++clashes;
            std::cerr << target << ": `" << name << "` is private to each of";
            for (const auto& file : files) {
                std::cerr << "\n  " << file;
            }
            std::cerr << '\n';
        }
    }
    if (clashes > 0) {
        std::cerr << clashes << " names are private to more than one file of the same target. Their files may share a "
                     "unity batch, where they would clash or overload each other: give each its own name, or move "
                     "one shared copy to a header.\n";
        return 1;
    }
    std::ofstream(argv[2]) << "ok\n";
    return 0;
}
