// MD5 of files, kept apart from the string helpers so that programs using
// only those do not pull in the file module.
#include "core/kmod_file.h"
#include "core/kmod_std.h"

void ClassKStd::MD5File(char* out, const char* name)
{
    ClassKFile file;
    if (!file.Open(name, KFILE_MODE_READ)) {
        MD5Data(out, nullptr, 0);
        return;
    }
    MD5File(out, &file);
    file.Close();
}

void ClassKStd::MD5File(char* out, ClassKFile* file)
{
    KMD5_CONTEXT context;
    ClassKStd_MD5Init(&context);
    if (file) {
        unsigned char block[8192];
        uint32_t left = file->Size();
        while (left > 0) {
            const uint32_t n = left < sizeof block ? left : static_cast<uint32_t>(sizeof block);
            // A read that fails part way ends the digest with the blocks
            // read whole before it.
            if (!file->Read(block, n))
                break;
            ClassKStd_MD5Update(&context, block, n);
            left -= n;
        }
    }
    ClassKStd_MD5Finalize(&context, out);
}
