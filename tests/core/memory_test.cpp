/*
 * Covers the memory helpers of ClassKMemory: heap calls, pattern fills, copying, comparing and the
 * per-object block list. Fills and copies run on buffers with known surroundings and are compared
 * byte by byte with a plainly computed result, so stray writes show up as well as wrong ones. The
 * list tests follow InUse, which counts the slot table as well as the blocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cmemory.h"
#include "core/kmod_memory.h"
#include "services_testdata.h"

TEST(MemoryHeap, AllocReAllocAndFree)
{
    EXPECT_EQ(ClassKMemory::Alloc(0), nullptr);
    unsigned char* p = static_cast<unsigned char*>(ClassKMemory::Alloc(16));
    ASSERT_NE(p, nullptr);
    std::memset(p, 7, 16);
    p = static_cast<unsigned char*>(ClassKMemory::ReAlloc(p, 4096));
    ASSERT_NE(p, nullptr);
    // Growing the block must keep its old contents, even if it moves.
    EXPECT_EQ(p[15], 7);
    // p is gone after this call and must not be freed again.
    EXPECT_EQ(ClassKMemory::ReAlloc(p, 0), nullptr);  // frees
    void* q = ClassKMemory::ReAlloc(nullptr, 8);
    ASSERT_NE(q, nullptr);
    ClassKMemory::DeAlloc(q);
    ClassKMemory::DeAlloc(nullptr);
    // Requests of 2 GiB, like negative sizes, are answered with null.
    EXPECT_EQ(ClassKMemory::Alloc(0x80000000u), nullptr);
    EXPECT_EQ(kcMemAlloc(-1), nullptr);
}

// Fill patterns from every start alignment and length, against a byte-wise
// reference.
TEST(MemoryFill, PatternFillsFromAnyAlignment)
{
    struct Case {
        const char* name;
        unsigned unit;
        uint32_t value;
    } cases[] = {
        {"Set16 0x1234", 2, 0x1234},
        {"Set16 equal bytes", 2, 0xABAB},
        {"Set16 uses the low 16 bits", 2, 0xFFFF5678},
        {"Set24", 3, 0x123456},
        {"Set24 equal bytes", 3, 0x777777},
        {"Set32", 4, 0x11223344},
        {"Set32 byte fill", 4, 0x11111111},
    };
    // Up to 100 units: past the short fills from both ends, into the long
    // ones that store whole blocks from an aligned address.
    for (const Case& c : cases) {
        for (unsigned offset = 0; offset < 16; offset++) {
            for (uint32_t count = 0; count < 100; count++) {
                // The furthest fill ends at 15 + 99 * 4 = 411 of 432 bytes, so there is filler
                // behind each fill to expose an overrun.
                std::vector<unsigned char> buf(16 + 100 * 4 + 16, 0xCC);
                unsigned char* p = buf.data() + offset;
                if (c.unit == 2)
                    ClassKMemory::Set16(p, c.value, count);
                else if (c.unit == 3)
                    ClassKMemory::Set24(p, c.value, count);
                else
                    ClassKMemory::Set32(p, c.value, count);
                for (size_t i = 0; i < buf.size(); i++) {
                    // For i below offset this wraps to a huge number, which is why the next line
                    // tests i >= offset first.
                    const size_t rel = i - offset;
                    const bool inside = i >= offset && rel < size_t(count) * c.unit;
                    // Units are laid down low byte first: Set24 with 0x123456 gives 56 34 12, and
                    // rel % unit picks the byte.
                    const unsigned char want =
                        inside ? static_cast<unsigned char>(c.value >> (8 * (rel % c.unit))) : 0xCC;
                    ASSERT_EQ(buf[i], want) << c.name << " offset " << offset << " count " << count << " byte " << i;
                }
            }
        }
    }
}

// A 32-bit pattern over any byte length ends part-way through a pattern.
TEST(MemoryFill, PatternOverAnyLength)
{
    for (unsigned offset = 0; offset < 16; offset++) {
        for (uint32_t len = 0; len < 300; len++) {
            std::vector<unsigned char> buf(16 + 300 + 16, 0xCC);
            KMemory_Set(buf.data() + offset, 0x44332211, len);
            for (size_t i = 0; i < buf.size(); i++) {
                const size_t rel = i - offset;
                const bool inside = i >= offset && rel < len;
                // The pattern's bytes are 0x11, 0x22, 0x33 and 0x44, counted from the first byte
                // filled and not from an aligned address. A length of 5 therefore ends with a
                // second 0x11.
                const unsigned char want = inside ? static_cast<unsigned char>(0x11 * (rel % 4 + 1)) : 0xCC;
                ASSERT_EQ(buf[i], want) << "offset " << offset << " length " << len << " byte " << i;
            }
        }
    }
}

TEST(MemoryFill, Set16FromAnOddAddress)
{
    alignas(4) unsigned char buf[12] = {};
    // The count is in units: five of them fill ten bytes and leave the first and last byte at
    // zero.
    ClassKMemory::Set16(buf + 1, 0x1234, 5);
    const unsigned char want[12] = {0, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0};
    EXPECT_EQ(std::memcmp(buf, want, 12), 0);
    unsigned char pattern[7] = {};
    KMemory_Set(pattern + 1, 0x44332211, 5);
    const unsigned char wantPattern[7] = {0, 0x11, 0x22, 0x33, 0x44, 0x11, 0};
    EXPECT_EQ(std::memcmp(pattern, wantPattern, 7), 0);
    unsigned char bytes[5] = {1, 1, 1, 1, 1};
    ClassKMemory::Set(bytes + 1, 9, 3);
    // A zero count must leave the first byte at 1.
    ClassKMemory::Set(bytes, 5, 0);
    const unsigned char wantBytes[5] = {1, 9, 9, 9, 1};
    EXPECT_EQ(std::memcmp(bytes, wantBytes, 5), 0);
}

// Copy moves overlapping ranges correctly whichever way they overlap, with
// or without the caller's overlap flag.
TEST(MemoryCopy, OverlappingRangesAreMoved)
{
    struct Case {
        const char* name;
        int dst, src, len;
        bool flag;
    } cases[] = {
        {"forward overlap, flagged", 4, 0, 20, true},
        {"forward overlap, not flagged", 4, 0, 20, false},
        {"backward overlap, flagged", 0, 4, 20, true},
        {"backward overlap, not flagged", 0, 4, 20, false},
        {"disjoint", 40, 0, 20, false},
        {"one byte overlap", 19, 0, 20, false},
        {"same place", 5, 5, 20, false},
        {"zero length", 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> buf(64), want(64);
        // Distinct non-zero values make a byte copied from the wrong place visible.
        for (int i = 0; i < 64; i++)
            buf[i] = want[i] = static_cast<unsigned char>(i + 1);
        // memmove is defined for overlapping ranges, so it supplies the expected result in a
        // second buffer.
        std::memmove(want.data() + c.dst, want.data() + c.src, c.len);
        ClassKMemory::Copy(buf.data() + c.dst, buf.data() + c.src, c.len, c.flag);
        EXPECT_TRUE(buf == want) << c.name;
    }
}

TEST(MemoryCompare, DifferenceOfTheFirstUnequalBytes)
{
    const unsigned char a[] = {1, 2, 3, 0xFF};
    const unsigned char b[] = {1, 2, 3, 0x01};
    const unsigned char c[] = {1, 9, 3, 0xFF};
    // Bytes are compared as unsigned: 0xFF - 0x01 is 0xFE, where signed bytes would give -2.
    EXPECT_EQ(ClassKMemory::Compare(a, b, 4), 0xFE);
    EXPECT_EQ(ClassKMemory::Compare(b, a, 4), -0xFE);
    EXPECT_EQ(ClassKMemory::Compare(a, c, 4), 2 - 9);
    EXPECT_EQ(ClassKMemory::Compare(a, b, 3), 0);
    EXPECT_EQ(ClassKMemory::Compare(a, c, 0), 0);
    // A negative length compares nothing, like zero.
    EXPECT_EQ(ClassKMemory::Compare(a, c, -5), 0);
}

TEST(MemoryList, SlotsGrowAndAreReused)
{
    ClassKMemory memory;
    EXPECT_EQ(memory.InUse(), 0u);
    EXPECT_EQ(memory.AllocList(0), nullptr);
    std::vector<void*> blocks;
    uint32_t sizes = 0;
    for (uint32_t i = 0; i < 300; i++) {
        void* p = memory.AllocList(i + 1);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xA5, i + 1);
        blocks.push_back(p);
        // Each block costs its size plus four bytes in front for the slot number.
        sizes += i + 1 + 4;
    }
    // 300 blocks bring the table to 512 slots of 8 bytes: 4096, plus 45150 bytes of data and 1200
    // of slot numbers, makes 50446.
    EXPECT_EQ(memory.InUse(), 8u * 512 + sizes);
    memory.DeAllocList(blocks[0]);
    sizes -= 1 + 4;
    EXPECT_EQ(memory.InUse(), 8u * 512 + sizes);
    // The next block takes slot 0 again: the slot number sits before it.
    void* again = memory.AllocList(10);
    ASSERT_NE(again, nullptr);
    uint32_t slot;
    std::memcpy(&slot, static_cast<unsigned char*>(again) - 4, 4);
    EXPECT_EQ(slot, 0u);
    // The replacement goes back into the vector so that the loop below frees it and not the old
    // pointer.
    blocks[0] = again;
    memory.DeAllocList(nullptr);
    for (void* p : blocks)
        memory.DeAllocList(p);
    // Freeing every block does not shrink the slot table, so its 4096 bytes stay counted.
    EXPECT_EQ(memory.InUse(), 8u * 512);
}
