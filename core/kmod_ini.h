// Ini files: lines of the form key = value, read through a sliding window
// from a file or a block of memory, and written by appending lines.
#pragma once

#include <cstdint>

#include "core/kmod_file.h"

enum : uint32_t {
    KINI_WINDOWSIZE = 4096,  // default parse window
    KINI_TEXTSIZE = 256,     // key and value buffers of ReadLine, terminator included
};

class ClassKIni {
public:
    ClassKIni();
    ~ClassKIni();
    ClassKIni(const ClassKIni&) = delete;
    ClassKIni& operator=(const ClassKIni&) = delete;

    bool Open(const char* name, uint8_t mode = KFILE_MODE_READWRITE);
    bool Open(const unsigned short* name, uint8_t mode = KFILE_MODE_READWRITE);
    bool New(const char* name);
    bool New(const unsigned short* name);
    bool OpenData(const void* data, uint32_t len);  // not copied, not owned
    bool SetParseBufferSize(uint32_t size);
    void ResetCursor();
    // Every key and value buffer holds KINI_TEXTSIZE bytes; longer texts
    // are cut.
    bool ReadLine(char* key, char* value);
    bool FindKey(const char* key, char* value, bool matchCase);
    bool FindValue(char* key, const char* value, bool matchCase);
    bool WriteLine(const char* key, const char* value);
    bool WriteLine(const char* key, int32_t number);
    bool WriteComment(const char* text);
    bool WriteNewline();
    void Close();
    bool HandleFilebuf();

private:
    template <typename Name>
    bool OpenFile(const Name* name, uint8_t mode);
    template <typename Name>
    bool NewFile(const Name* name);
    // Reads on to the first line whose key (or value) equals wanted and
    // copies its value (or key) to found.
    bool FindPair(const char* wanted, bool byValue, char* found, bool matchCase);
    int NextChar();  // next source byte, -1 at the end

    ClassKFile file;
    const unsigned char* data;  // memory source, not owned
    unsigned char* window;      // file source: owned buffer of windowsize bytes
    int64_t windowbase;         // memory source: offset of the window in the block
    uint32_t position;
    uint32_t size;  // source bytes; the write offset of a file being written
    uint32_t consumed;
    uint32_t windowsize;
    bool isopen;
    bool memsource;
};

// Writes one line at offset (first ending a previous line that lacks a line
// end) and advances offset by the bytes written.
bool KIni_WriteLine(ClassKFile* file, uint32_t& offset, const char* key, const char* value, bool quoted, bool comment);
// Trims white space at both ends, then removes one enclosing pair of quotes.
char* KIni_QuoteTrim(char* text);
