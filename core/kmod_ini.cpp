#include "core/kmod_ini.h"

#include <cstring>

#include "core/kmod_memory.h"
#include "core/kmod_std.h"

namespace {

bool IsSpace(unsigned char c) { return (c >= 9 && c <= 13) || c == 32; }

bool Put(ClassKFile* file, uint32_t& offset, const void* bytes, uint32_t len) {
    if (len == 0) return true;
    if (!file->Write(bytes, len)) return false;
    offset += len;
    return true;
}

bool PutText(ClassKFile* file, uint32_t& offset, const char* text) {
    return !text || Put(file, offset, text, static_cast<uint32_t>(std::strlen(text)));
}

}  // namespace

char* KIni_QuoteTrim(char* text) {
    if (!text) return text;
    size_t n = std::strlen(text);
    size_t start = 0;
    while (start < n && IsSpace(static_cast<unsigned char>(text[start]))) ++start;
    while (n > start && IsSpace(static_cast<unsigned char>(text[n - 1]))) --n;
    if (n - start >= 2 && text[start] == '"' && text[n - 1] == '"') {
        ++start;
        --n;
    }
    std::memmove(text, text + start, n - start);
    text[n - start] = 0;
    return text;
}

bool KIni_WriteLine(ClassKFile* file, uint32_t& offset, const char* key, const char* value, bool quoted,
                    bool comment) {
    if (!file || file->Seek(offset) < 0) return false;
    if (offset >= 1) {
        // Start on a line of our own when the last line has no line end.
        unsigned char last = 0;
        if (file->Seek(offset - 1) < 0 || !file->Read(&last, 1) || file->Seek(offset) < 0) return false;
        if (last != '\n' && last != '\r' && !Put(file, offset, "\r\n", 2)) return false;
    }
    bool ok = true;
    if (comment) ok = Put(file, offset, "# ", 2);
    ok = ok && PutText(file, offset, key);
    if (!comment) {
        ok = ok && Put(file, offset, " = ", 3);
        if (quoted) ok = ok && Put(file, offset, "\"", 1);
        ok = ok && PutText(file, offset, value);
        if (quoted) ok = ok && Put(file, offset, "\"", 1);
    }
    return ok && Put(file, offset, "\r\n", 2);
}

ClassKIni::ClassKIni()
    : data(nullptr),
      window(nullptr),
      windowbase(0),
      position(KINI_WINDOWSIZE),
      size(0),
      consumed(0),
      windowsize(KINI_WINDOWSIZE),
      isopen(false),
      memsource(false) {}

ClassKIni::~ClassKIni() { Close(); }

template <typename Name>
bool ClassKIni::OpenFile(const Name* name, uint8_t mode) {
    Close();
    if (!file.Open(name, mode)) return false;
    size = file.Size();
    windowsize = KINI_WINDOWSIZE;
    window = static_cast<unsigned char*>(ClassKMemory::Alloc(windowsize));
    isopen = true;
    ResetCursor();
    return true;
}

template <typename Name>
bool ClassKIni::NewFile(const Name* name) {
    Close();
    if (!file.New(name)) return false;
    size = 0;
    isopen = true;
    ResetCursor();
    return true;
}

bool ClassKIni::Open(const char* name, uint8_t mode) { return OpenFile(name, mode); }
bool ClassKIni::Open(const unsigned short* name, uint8_t mode) { return OpenFile(name, mode); }
bool ClassKIni::New(const char* name) { return NewFile(name); }
bool ClassKIni::New(const unsigned short* name) { return NewFile(name); }

bool ClassKIni::OpenData(const void* block, uint32_t len) {
    if (!block || len == 0) return false;
    Close();
    data = static_cast<const unsigned char*>(block);
    size = len;
    windowsize = KINI_WINDOWSIZE;
    memsource = true;
    isopen = true;
    ResetCursor();
    return true;
}

bool ClassKIni::SetParseBufferSize(uint32_t newSize) {
    if (!isopen || newSize == 0) return false;
    windowsize = newSize;
    if (!memsource) {
        ClassKMemory::DeAlloc(window);
        window = static_cast<unsigned char*>(ClassKMemory::Alloc(newSize));
        if (!window) return false;
    }
    ResetCursor();
    return true;
}

void ClassKIni::ResetCursor() {
    if (isopen && !memsource) file.Seek(0);
    consumed = 0;
    position = windowsize;
    windowbase = 0;
}

bool ClassKIni::HandleFilebuf() {
    if (!isopen || position < windowsize || consumed >= size) return false;
    if (!memsource && !window) return false;
    uint32_t remaining = size - consumed;
    uint32_t placed = remaining < windowsize ? remaining : windowsize;
    uint32_t at = windowsize - placed;  // the window's valid bytes end at its end
    if (memsource) {
        windowbase = static_cast<int64_t>(consumed) - at;
    } else if (file.Seek(consumed) < 0 || !file.Read(window + at, placed)) {
        consumed = size;  // a failed read ends the source
        return false;
    }
    position = at;
    consumed += placed;
    return true;
}

int ClassKIni::NextChar() {
    if (position >= windowsize && !HandleFilebuf()) return -1;
    uint32_t at = position++;
    return memsource ? data[windowbase + at] : window[at];
}

bool ClassKIni::ReadLine(char* key, char* value) {
    if (!key || !value) return false;
    key[0] = 0;
    value[0] = 0;
    if (!isopen) return false;
    const uint32_t cap = KINI_TEXTSIZE - 1;
    for (;;) {
        uint32_t klen = 0, vlen = 0;
        bool inValue = false, quoted = false, comment = false, any = false;
        int c;
        for (;;) {
            c = NextChar();
            if (c < 0) break;
            if (c == '\r' || c == '\n') {
                if (any) break;
                continue;
            }
            any = true;
            if (comment) continue;
            if (!quoted && (c == '#' || c == ';')) {
                comment = true;
                continue;
            }
            if (c == '"') {
                quoted = !quoted;
            } else if (c == '=' && !quoted) {
                inValue = true;
                vlen = 0;
                continue;
            }
            // Leading white space would be trimmed anyway; texts longer than
            // the buffers are cut.
            if (IsSpace(static_cast<unsigned char>(c)) && (inValue ? vlen : klen) == 0) continue;
            if (inValue) {
                if (vlen < cap) value[vlen++] = static_cast<char>(c);
            } else if (klen < cap) {
                key[klen++] = static_cast<char>(c);
            }
        }
        key[klen] = 0;
        value[vlen] = 0;
        KIni_QuoteTrim(key);
        KIni_QuoteTrim(value);
        if (key[0]) return true;
        value[0] = 0;
        if (c < 0) return false;
    }
}

bool ClassKIni::FindPair(const char* wanted, bool byValue, char* found, bool matchCase) {
    if (!wanted || !found) return false;
    char k[KINI_TEXTSIZE], v[KINI_TEXTSIZE];
    while (ReadLine(k, v)) {
        if (ClassKStd::StrEqual(byValue ? v : k, wanted, matchCase)) {
            const char* other = byValue ? k : v;
            std::memcpy(found, other, std::strlen(other) + 1);
            return true;
        }
    }
    return false;
}

bool ClassKIni::FindKey(const char* key, char* value, bool matchCase) { return FindPair(key, false, value, matchCase); }

bool ClassKIni::FindValue(char* key, const char* value, bool matchCase) { return FindPair(value, true, key, matchCase); }

bool ClassKIni::WriteLine(const char* key, const char* value) {
    if (!isopen || memsource) return false;
    return KIni_WriteLine(&file, size, key, value, true, false);
}

bool ClassKIni::WriteLine(const char* key, int32_t number) {
    if (!isopen || memsource) return false;
    char text[40];
    ClassKStd::IntToStr(text, number, 10, true);
    return KIni_WriteLine(&file, size, key, text, false, false);
}

bool ClassKIni::WriteComment(const char* text) {
    if (!isopen || memsource) return false;
    return KIni_WriteLine(&file, size, text, nullptr, false, true);
}

bool ClassKIni::WriteNewline() {
    if (!isopen || memsource) return false;
    if (file.Seek(size) < 0 || !file.Write("\r\n", 2)) return false;
    size += 2;
    return true;
}

void ClassKIni::Close() {
    if (isopen && !memsource) {
        ClassKMemory::DeAlloc(window);
        file.Close();
    }
    window = nullptr;
    data = nullptr;
    isopen = false;
    memsource = false;
    consumed = 0;
    size = 0;
    position = windowsize;
}
