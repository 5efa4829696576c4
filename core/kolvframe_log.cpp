// The framework's log: text appended to "log.txt" in the working folder.
#include <cstring>

#include "core/kmod_file.h"
#include "core/kmod_file_names.h"
#include "core/kmod_std.h"
#include "core/kolvframe.h"

namespace {

const char kLogName[] = "log.txt";

// The file is opened and closed within each call, so nothing stays open between log lines.
void Append(const char* text, uint32_t len, bool newline) {
    ClassKFile file;
    // Opening comes first so that existing text is kept; a new file is made only when that fails.
    // If both fail, the text is dropped silently.
    if (!file.Open(kLogName, KFILE_MODE_READWRITE) && !file.New(kLogName)) return;
    // Writing has to start at the end, and a failed seek gives up rather than write over earlier
    // text.
    if (file.Seek(file.Size()) < 0) return;
    if (len > 0) file.Write(text, len);
    if (newline) file.Write("\r\n", 2);
}  // closing the file flushes it to storage

}  // namespace

void ClassKolv::NewLogFile(const char*) {
    ClassKFile file;
    file.New(kLogName);
}

void ClassKolv::Log(const char* text, bool newline) {
    if (!text) return;
    Append(text, ClassKStd::StrLen(text, 16384), newline);
}

void ClassKolv::Log(const unsigned short* text, bool newline) {
    if (!text) return;
    // The converted text belongs to this local object, which outlives the Append call that reads
    // it.
    KFileNarrow narrow(text);
    Append(narrow, ClassKStd::StrLen(narrow, 16384), newline);
}

void ClassKolv::Log(int32_t value, bool newline) {
    char text[40];
    ClassKStd::IntToStr(text, value, 10, true);
    Append(text, static_cast<uint32_t>(std::strlen(text)), newline);
}

void _ti_zorozod_log(const char* text, bool newline) { ClassKolv::Log(text, newline); }
void _ti_zorozod_log(const unsigned short* text, bool newline) { ClassKolv::Log(text, newline); }
void _ti_zorozod_log(int32_t value, bool newline) { ClassKolv::Log(value, newline); }
