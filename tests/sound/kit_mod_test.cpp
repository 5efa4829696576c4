// MOD music through the kit: a module made here plays where it should and is
// silent where it should.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "mod_image.h"
#include "sound/kit_mod.h"

namespace {

// Peak level of each 10 ms block until the music ends (or `limit` blocks).
std::vector<int> Levels(KitModPlayer& player, bool loop, int limit)
{
    std::vector<int> levels;
    std::vector<int16_t> block(441 * 2);
    while (static_cast<int>(levels.size()) < limit && player.Render(block.data(), 441, loop)) {
        int peak = 0;
        for (int16_t s : block) peak = std::max(peak, std::abs(static_cast<int>(s)));
        levels.push_back(peak);
    }
    return levels;
}

}  // namespace

TEST(KitMod, RecognisesModulesAndNothingElse)
{
    std::vector<uint8_t> mod = SmallMod();
    EXPECT_TRUE(KitIsMod(mod.data(), mod.size()));
    std::vector<uint8_t> other = mod;
    std::memcpy(&other[1080], "WAVE", 4);
    EXPECT_FALSE(KitIsMod(other.data(), other.size()));
    EXPECT_FALSE(KitIsMod(mod.data(), 1083));
    EXPECT_FALSE(KitIsMod(nullptr, 5000));
    // Cut inside the pattern: refused, and reads stay inside the copy.
    std::unique_ptr<uint8_t[]> cut(new uint8_t[1500]);
    std::memcpy(cut.get(), mod.data(), 1500);
    EXPECT_FALSE(KitIsMod(cut.get(), 1500));
}

TEST(KitMod, PlaysThenFallsSilentThenEnds)
{
    std::vector<uint8_t> mod = SmallMod();
    KitModPlayer player;
    ASSERT_TRUE(player.Start(mod.data(), mod.size(), 44100));
    std::vector<int> levels = Levels(player, false, 1000);
    // Rows 0-15 sound (320 ms), the rest of the 64 rows is silent.
    ASSERT_GE(levels.size(), 120u);
    ASSERT_LE(levels.size(), 140u);
    for (size_t i = 1; i < 30; ++i) EXPECT_GT(levels[i], 1000) << "block " << i;
    for (size_t i = 35; i < levels.size(); ++i) EXPECT_EQ(levels[i], 0) << "block " << i;
    std::vector<int16_t> block(441 * 2, 7);
    EXPECT_FALSE(player.Render(block.data(), 441, false));
    EXPECT_EQ(block, std::vector<int16_t>(441 * 2, 0));
}

TEST(KitMod, LoopingStartsOverAndSoundsAgain)
{
    std::vector<uint8_t> mod = SmallMod();
    KitModPlayer player;
    ASSERT_TRUE(player.Start(mod.data(), mod.size(), 22050));
    std::vector<int16_t> block(441 * 2);
    int loudafterloop = 0;
    for (int i = 0; i < 300; ++i) {  // 6 s at 22.05 kHz
        ASSERT_TRUE(player.Render(block.data(), 441, true)) << "block " << i;
        int peak = 0;
        for (int16_t s : block) peak = std::max(peak, std::abs(static_cast<int>(s)));
        if (i > 150 && peak > 1000) ++loudafterloop;
    }
    EXPECT_GT(loudafterloop, 20);
}

TEST(KitMod, TwoPlayersPlayOneImageAtOnce)
{
    std::vector<uint8_t> mod = SmallMod();
    KitModPlayer a, b;
    ASSERT_TRUE(a.Start(mod.data(), mod.size(), 44100));
    std::vector<int16_t> block(441 * 2);
    for (int i = 0; i < 20; ++i) a.Render(block.data(), 441, false);
    ASSERT_TRUE(b.Start(mod.data(), mod.size(), 44100));
    EXPECT_FALSE(b.Start(mod.data(), mod.size(), 44100)) << "a player starts once";
    std::vector<int> la = Levels(a, false, 1000);
    std::vector<int> lb = Levels(b, false, 1000);
    EXPECT_EQ(la.size() + 20, lb.size());
}
