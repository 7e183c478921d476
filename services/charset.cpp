#include "services/charset.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>

namespace {

// An iconv descriptor, closed when it goes.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // All of `in` into `out`; false with badAt the offset of the first
    // sequence that did not convert (or of an incomplete one at the end).
    bool convert(std::string_view in, std::string& out, size_t& badAt) {
        out.clear();
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char buf[4096];
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                badAt = in.size() - left;
                return false;
            }
        }
        // The end of a charset with shift states (ISO-2022-JP ...).
        for (;;) {
            char* dst = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(cd_, nullptr, nullptr, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r != static_cast<size_t>(-1) || errno != E2BIG) return true;
        }
    }

private:
    iconv_t cd_;
};

// The name upper-cased without '-' and '_'.
std::string Folded(const std::string& name) {
    std::string f;
    for (char c : name)
        if (c != '-' && c != '_') f += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return f;
}

}  // namespace

bool CharsetKnown(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return false;   // no "//TRANSLIT" and the like
    return Converter("UTF-8", name).ok() && Converter(name, "UTF-8").ok();
}

bool IsCp437Name(const std::string& name) {
    const std::string f = Folded(name);
    return f == "CP437" || f == "IBM437" || f == "437" || f == "CSPC8CODEPAGE437";
}

bool IsUtf8Name(const std::string& name) { return Folded(name) == "UTF8"; }

bool CharsetToUtf8(std::string_view bytes, const std::string& name, std::string& utf8, size_t& badAt) {
    Converter c("UTF-8", name);
    badAt = 0;
    return c.ok() && c.convert(bytes, utf8, badAt);
}

bool Utf8ToCharset(std::string_view utf8, const std::string& name, std::string& bytes, size_t& badAt) {
    Converter c(name, "UTF-8");
    badAt = 0;
    return c.ok() && c.convert(utf8, bytes, badAt);
}
