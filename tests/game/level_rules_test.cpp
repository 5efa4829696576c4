// The level's rules driven frame by frame without a display.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "level_rig.h"

namespace {

using Access = LevelTestAccess;

// Occupied cells of an orientation.
std::set<std::pair<int, int>> Cells(const unsigned char (&m)[4][4]) {
    std::set<std::pair<int, int>> cells;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (m[i][j]) cells.insert({i, j});
    return cells;
}

// Shifted so that its topmost row and leftmost column are 0.
std::set<std::pair<int, int>> Normal(const std::set<std::pair<int, int>>& cells) {
    int top = 4, left = 4;
    for (auto [i, j] : cells) top = std::min(top, i), left = std::min(left, j);
    std::set<std::pair<int, int>> out;
    for (auto [i, j] : cells) out.insert({i - top, j - left});
    return out;
}

TEST(LevelTable, ValuesCellCountsAndClockwiseTurns) {
    static const unsigned char value[PIECES] = {2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 6, 7, 8, 4, 5, 3, 4,
                                                2, 6, 7, 8, 7, 2, 3, 2, 4, 5, 6, 7, 8, 3, 5, 6, 8};
    static const size_t cells[PIECES] = {4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6,
                                         6, 6, 6, 6, 6, 8, 5, 5, 5, 2, 3, 7, 8, 3, 9, 7, 2};
    for (uint32_t p = 0; p < PIECES; p++) {
        for (uint32_t r = 0; r < 4; r++) {
            SCOPED_TRACE(testing::Message() << "piece " << p << " orientation " << r);
            const auto& m = tblockmtx[p][r];
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 4; j++) EXPECT_TRUE(m[i][j] == 0 || m[i][j] == value[p]);
            EXPECT_EQ(Cells(m).size(), cells[p]);
            std::set<std::pair<int, int>> turned;
            for (auto [i, j] : Cells(m)) turned.insert({j, 3 - i});
            EXPECT_EQ(Normal(turned), Normal(Cells(tblockmtx[p][(r + 1) & 3])));
        }
    }
}

TEST(LevelTable, RowsAtTheirPlaces) {
    // Orientation rows as bit masks, 8 the left column.
    struct Case {
        uint32_t piece, rotation;
        unsigned rows[4];
    };
    static const Case cases[] = {
        {0, 0, {0x0, 0x0, 0x6, 0x6}},  {1, 0, {0x0, 0x2, 0x3, 0x2}},  {2, 1, {0x0, 0x0, 0xF, 0x0}},
        {3, 3, {0x0, 0x1, 0x7, 0x0}},  {7, 0, {0x6, 0x4, 0x4, 0x4}},  {10, 1, {0x0, 0xC, 0x7, 0x0}},
        {14, 3, {0x0, 0x0, 0xE, 0x6}}, {17, 2, {0x7, 0x1, 0x1, 0x1}}, {23, 0, {0x0, 0x7, 0x5, 0x7}},
        {28, 2, {0x0, 0x0, 0x2, 0x6}}, {33, 1, {0x0, 0x6, 0x7, 0x3}}, {34, 3, {0x0, 0x0, 0x3, 0x0}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; i++) {
            const unsigned char* row = tblockmtx[c.piece][c.rotation][i];
            const unsigned mask = (row[0] ? 8u : 0u) | (row[1] ? 4u : 0u) | (row[2] ? 2u : 0u) | (row[3] ? 1u : 0u);
            EXPECT_EQ(mask, c.rows[i]) << "piece " << c.piece << " orientation " << c.rotation << " row " << i;
        }
    }
}

TEST(LevelGenerator, ClassicAndOtherModesFollowRandFromAKnownState) {
    struct Case {
        uint8_t mode;
        uint32_t pieces;  // the generator draws from 0..pieces-1
    };
    for (Case c : {Case{0, 7}, Case{2, 35}, Case{3, 35}, Case{200, 35}}) {
        LevelRig rig(c.mode);
        ClassKMath twin;
        twin.SetRandSeed(0x1234567);
        std::set<unsigned> seen;
        // StartGame drew the first next piece.
        for (int i = 0; i < 2000; i++) {
            const unsigned want = c.mode == 0 ? (twin.Rand() / 4) % 7 : twin.Rand() % 35;
            const unsigned got = i == 0 ? rig.level.Next() : rig.level.GetNext();
            ASSERT_EQ(got, want) << "mode " << int(c.mode) << " draw " << i;
            seen.insert(got);
        }
        EXPECT_EQ(seen.size(), c.pieces);
    }
}

TEST(LevelGenerator, ManiacAlternatesRunsOfFourCellAndOddPieces) {
    for (uint32_t seed : {1u, 0xBEEFu, 0x1234567u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        LevelRig rig(1, 1, seed);
        std::vector<unsigned> pieces{rig.level.Next()};
        for (int i = 0; i < 3000; i++) pieces.push_back(rig.level.GetNext());
        // Run lengths of four-cell (true) and odd (false) pieces.
        std::vector<std::pair<bool, int>> runs;
        std::set<unsigned> odd;
        for (unsigned p : pieces) {
            ASSERT_LT(p, PIECES);
            const bool four = p < 7;
            if (!four) odd.insert(p);
            if (runs.empty() || runs.back().first != four) runs.push_back({four, 0});
            runs.back().second++;
        }
        runs.pop_back();  // the last run may be cut short
        ASSERT_TRUE(runs[0].first);
        EXPECT_GE(runs[0].second, 2);
        EXPECT_LE(runs[0].second, 7);
        for (size_t i = 1; i < runs.size(); i++) {
            const auto [four, n] = runs[i];
            EXPECT_EQ(four, i % 2 == 0);
            EXPECT_GE(n, four ? 3 : 1) << "run " << i;
            EXPECT_LE(n, four ? 8 : 3) << "run " << i;
        }
        EXPECT_EQ(odd.size(), PIECES - 7u);  // both odd ranges 7-14 and 15-34 drawn
    }
}

TEST(LevelGenerator, ManiacCounterPastSevenAlreadyYieldsAnOddPiece) {
    // Find a state whose first draw adds 1 to the counter.
    uint32_t seed = 0;
    for (;; seed++) {
        ClassKMath probe;
        probe.SetRandSeed(seed);
        if ((probe.Rand() / 100) % 3 == 0) break;
    }
    LevelRig rig(1);
    rig.math.SetRandSeed(seed);
    Access::SetManiac(rig.level, 7, 0);
    EXPECT_GE(rig.level.GetNext(), 7);
    EXPECT_EQ(Access::ManiacPhase(rig.level), 1u);
}

TEST(LevelGravity, FallIntervalPerLevel) {
    const uint32_t cases[][2] = {{0, 1140}, {1, 1140}, {2, 640}, {3, 473},   {9, 251},
                                 {10, 140}, {11, 140}, {999999, 140}, {0xFFFFFFFF, 140}};
    for (auto [level, ms] : cases) EXPECT_EQ(ClassLevel::FallInterval(level), ms) << "level " << level;
}

TEST(LevelGravity, PieceFallsOneRowPerIntervalAtEachLevel) {
    for (uint8_t start : {1, 2, 5, 9}) {
        LevelRig rig(0, start);
        rig.Frame(16);  // spawn
        ASSERT_EQ(rig.level.PieceY(), 5);
        EXPECT_EQ(rig.level.PieceX(), 7);
        const uint32_t interval = ClassLevel::FallInterval(start);
        rig.Frame(interval - 1);
        EXPECT_EQ(rig.level.PieceY(), 5) << "start " << int(start);
        rig.Frame(1);
        EXPECT_EQ(rig.level.PieceY(), 6) << "start " << int(start);
        rig.Frame(interval);
        EXPECT_EQ(rig.level.PieceY(), 7) << "start " << int(start);
    }
}

TEST(LevelDrop, SoftDropsOnPressAndRepeatWithoutScore) {
    LevelRig rig;
    rig.Frame(16);
    Access::Place(rig.level, 0, 0, 7, 5);  // square in matrix rows 2-3
    rig.Press(GAMEACTION_MOVEDOWN);
    rig.Frame(10);
    EXPECT_EQ(rig.level.PieceY(), 6);
    rig.Frames(28, 10);  // 290 ms held: no repeat yet
    EXPECT_EQ(rig.level.PieceY(), 6);
    rig.Frame(10);  // 300 ms: first repeat, then every 100 ms
    EXPECT_EQ(rig.level.PieceY(), 7);
    rig.Frames(10, 10);
    EXPECT_EQ(rig.level.PieceY(), 8);
    rig.Release(GAMEACTION_MOVEDOWN);
    EXPECT_EQ(rig.stats.score, 0u);
    EXPECT_EQ(rig.Effects(EFFECT_TRAIL), 0u);
}

TEST(LevelDrop, HardDropLeavesTrailsAndLocksWithoutFlash) {
    struct Case {
        unsigned char fromY;  // square's matrix row 2 sits at fromY + 2
        uint32_t trails;      // rows moved
    };
    // The square's bottom cells rest on row 23 at y = 20.
    for (Case c : {Case{5, 15}, Case{19, 1}, Case{20, 0}}) {
        SCOPED_TRACE(testing::Message() << "from y " << int(c.fromY));
        LevelRig rig(0, 3);
        rig.Frame(16);
        Access::Place(rig.level, 0, 0, 7, c.fromY);
        rig.Tap(GAMEACTION_FASTDROP);
        EXPECT_EQ(rig.level.PieceY(), NOPIECE_Y);
        EXPECT_EQ(rig.Effects(EFFECT_TRAIL), c.trails);
        EXPECT_EQ(rig.Effects(EFFECT_FLASH), 0u);
        for (uint32_t i = 0; i < c.trails; i++) {
            const BLOCKEFFECT& e = rig.level.Effect(i);
            EXPECT_EQ(e.y, c.fromY + 1 + i);
            EXPECT_EQ(e.x, 7u);
            EXPECT_EQ(e.timer, 32 * (i + 1)) << i;
        }
        for (uint32_t r = 22; r <= 23; r++)
            for (uint32_t col = 8; col <= 9; col++) EXPECT_EQ(rig.Field()[r][col], 1) << r << "," << col;
        EXPECT_EQ(rig.stats.score, 3u);  // the lock adds the level
    }
}

TEST(LevelDrop, GravityLockFlashesAndFlashFadesOut) {
    LevelRig rig(0, 2);
    rig.Frame(16);
    Access::Place(rig.level, 0, 0, 7, 20);  // resting on the floor
    rig.Frame(ClassLevel::FallInterval(2));
    EXPECT_EQ(rig.level.PieceY(), NOPIECE_Y);
    ASSERT_EQ(rig.Effects(EFFECT_FLASH), 1u);
    EXPECT_EQ(rig.level.Effect(0).timer, 384u);
    EXPECT_EQ(rig.level.Effect(0).y, 20u);
    EXPECT_EQ(rig.stats.score, 2u);
    rig.Frame(383);  // also spawns the next piece
    EXPECT_EQ(rig.level.Effect(0).timer, 1u);
    EXPECT_NE(rig.level.PieceY(), NOPIECE_Y);
    rig.Frame(1);
    EXPECT_EQ(rig.Effects(EFFECT_FLASH), 0u);
}

TEST(LevelLines, LockScoreAndBonusForOneToFourRows) {
    struct Case {
        uint32_t rows;
        uint32_t bonus;
    };
    for (Case c : {Case{1, 10}, Case{2, 40}, Case{3, 100}, Case{4, 200}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows");
        LevelRig rig(0, 4);
        rig.Frame(16);
        // Rows 20-23 open at column 9 only, the top 4 - rows of them one more hole.
        for (uint32_t r = 20; r < 24; r++) rig.FillRow(r, {9});
        for (uint32_t r = 20; r < 24 - c.rows; r++) rig.Field()[r][4] = 0;
        rig.Field()[19][4] = 3;  // a block above that must come down
        // Vertical bar (matrix column 1) into column 9, bottom at row 23.
        Access::Place(rig.level, 2, 0, 8, 5);
        rig.Tap(GAMEACTION_FASTDROP);
        EXPECT_EQ(rig.stats.lines, c.rows);
        EXPECT_EQ(rig.stats.score, 4 + c.bonus);
        for (uint32_t r = 0; r < 24; r++) EXPECT_EQ(rig.level.RowTimer(r), r >= 24 - c.rows ? 0 : 255) << r;
        // The rows slide out for 250 ms; nothing spawns meanwhile.
        rig.Frame(249);
        EXPECT_EQ(rig.level.RowTimer(23), 249);
        EXPECT_EQ(rig.level.PieceY(), NOPIECE_Y);
        rig.Frame(1);
        EXPECT_EQ(rig.level.RowTimer(23), 255);
        EXPECT_EQ(rig.level.PieceY(), NOPIECE_Y);
        // The rows that stayed came down by the cleared count.
        EXPECT_EQ(rig.Field()[19 + c.rows][4], 3);
        for (uint32_t r = 24 - (4 - c.rows); r < 24; r++) {
            EXPECT_EQ(rig.Field()[r][4], 0) << r;
            EXPECT_EQ(rig.Field()[r][9], 4 - 1) << r;  // the bar's cells, value 4 stored as 3
        }
        for (uint32_t col = 4; col < 14; col++) EXPECT_EQ(rig.Field()[0][col], 0);
        EXPECT_EQ(rig.Field()[24][4], 1);  // the floor stays
        rig.Frame(16);
        EXPECT_EQ(rig.level.PieceY(), 5);
    }
}

TEST(LevelLines, KeysDuringTheClearAnimationAreLost) {
    LevelRig rig;
    rig.Frame(16);
    rig.FillRow(23, {9});
    Access::Place(rig.level, 2, 0, 8, 5);
    rig.Tap(GAMEACTION_FASTDROP);
    ASSERT_EQ(rig.level.RowTimer(23), 0);
    rig.Tap(GAMEACTION_MOVELEFT, 100);
    rig.Tap(GAMEACTION_FASTDROP, 100);
    rig.Frame(100);  // the clear ends
    rig.Frame(16);   // spawn
    ASSERT_EQ(rig.level.PieceY(), 5);
    EXPECT_EQ(rig.level.PieceX(), 7);
    rig.Frame(16);
    EXPECT_EQ(rig.level.PieceY(), 5);
    EXPECT_EQ(rig.level.PieceX(), 7);
}

TEST(LevelLines, LevelRisesEveryTwentyLinesFromTheStartLevel) {
    struct Case {
        uint8_t start;
        uint32_t level, linesBefore, rows, levelAfter;
    };
    static const Case cases[] = {
        {1, 1, 18, 1, 1},  {1, 1, 19, 1, 2},  {1, 1, 16, 4, 2}, {1, 2, 39, 1, 3}, {1, 2, 38, 1, 2},
        {5, 5, 19, 1, 6},  {5, 5, 10, 1, 5},  {1, 1, 38, 4, 2},  // one level per lock at most
        {9, 9, 19, 1, 10}, {9, 12, 79, 1, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << int(c.start) << " level " << c.level << " lines "
                                        << c.linesBefore << " + " << c.rows);
        LevelRig rig(0, c.start);
        rig.Frame(16);
        rig.stats.level = c.level;
        rig.stats.lines = c.linesBefore;
        for (uint32_t r = 24 - c.rows; r < 24; r++) rig.FillRow(r, {9});
        Access::Place(rig.level, 2, 0, 8, 5);
        rig.Tap(GAMEACTION_FASTDROP);
        EXPECT_EQ(rig.stats.lines, c.linesBefore + c.rows);
        EXPECT_EQ(rig.stats.level, c.levelAfter);
    }
}

TEST(LevelLines, LockScoreIsTheLevelUpToNineThenTen) {
    const uint32_t cases[][2] = {{1, 1}, {9, 9}, {10, 10}, {57, 10}};
    for (auto [level, add] : cases) {
        LevelRig rig;
        rig.Frame(16);
        rig.stats.level = level;
        Access::Place(rig.level, 0, 0, 7, 20);
        rig.Tap(GAMEACTION_FASTDROP);
        EXPECT_EQ(rig.stats.score, add) << "level " << level;
    }
}

TEST(LevelRotate, TurnsBothWaysAndKicksOffBothWalls) {
    struct Case {
        const char* what;
        unsigned char piece, rotation, x;
        uint8_t action;
        unsigned char wantRotation, wantX;
    };
    static const Case cases[] = {
        {"free clockwise", 1, 0, 7, GAMEACTION_TURN, 1, 7},
        {"free turn right", 1, 3, 7, GAMEACTION_TURNRIGHT, 0, 7},
        {"free counter-clockwise", 1, 0, 7, GAMEACTION_TURNLEFT, 3, 7},
        // T upright in columns 4-5; turned flat it needs columns 3-5: kicked right.
        {"left wall", 1, 0, 2, GAMEACTION_TURN, 1, 3},
        // T in columns 12-13; flat it needs 12-14: kicked left.
        {"right wall", 1, 2, 11, GAMEACTION_TURN, 3, 10},
        // Bar upright in column 4: flat it needs four columns from 3, kicked right.
        {"bar at left wall", 2, 0, 3, GAMEACTION_TURN, 1, 4},
        // Bar upright in column 13: no kick fits, nothing turns.
        {"bar at right wall", 2, 0, 12, GAMEACTION_TURN, 0, 12},
    };
    for (const Case& c : cases) {
        LevelRig rig;
        rig.Frame(16);
        Access::Place(rig.level, c.piece, c.rotation, c.x, 10);
        rig.Tap(c.action);
        EXPECT_EQ(rig.level.Rotation(), c.wantRotation) << c.what;
        EXPECT_EQ(rig.level.PieceX(), c.wantX) << c.what;
        EXPECT_FALSE(rig.level.BlockCollide()) << c.what;
    }
}

TEST(LevelRotate, KickTriesLeftBeforeRight) {
    // L upright at x 7; turned flat it needs (12, 8-10) and (13, 8).  A block
    // at (13, 8) stops it there while both one column left and right fit.
    LevelRig rig;
    rig.Frame(16);
    Access::Place(rig.level, 3, 0, 7, 10);
    rig.Field()[13][8] = 1;
    rig.Tap(GAMEACTION_TURN);
    EXPECT_EQ(rig.level.PieceX(), 6);
    EXPECT_EQ(rig.level.Rotation(), 1);
    Access::Place(rig.level, 3, 0, 7, 10);
    rig.Field()[12][7] = 1;  // left taken: right
    rig.Tap(GAMEACTION_TURN);
    EXPECT_EQ(rig.level.PieceX(), 8);
    EXPECT_EQ(rig.level.Rotation(), 1);
}

TEST(LevelMove, HeldMovesRepeatAndStopAtTheWalls) {
    struct Case {
        uint8_t action;
        unsigned char wallX;  // square in matrix columns 1-2
    };
    for (Case c : {Case{GAMEACTION_MOVELEFT, 3}, Case{GAMEACTION_MOVERIGHT, 11}}) {
        LevelRig rig;
        rig.Frame(16);
        Access::Place(rig.level, 0, 0, 7, 5);
        const int step = c.action == GAMEACTION_MOVELEFT ? -1 : 1;
        rig.Press(c.action);
        rig.Frame(10);
        EXPECT_EQ(rig.level.PieceX(), 7 + step);
        rig.Frames(28, 10);
        EXPECT_EQ(rig.level.PieceX(), 7 + step);
        rig.Frame(10);  // first repeat at 300 ms
        EXPECT_EQ(rig.level.PieceX(), 7 + 2 * step);
        rig.Frames(10, 10);  // then every 100 ms
        EXPECT_EQ(rig.level.PieceX(), 7 + 3 * step);
        rig.Frames(60, 10);
        EXPECT_EQ(rig.level.PieceX(), c.wallX);
        EXPECT_FALSE(rig.level.BlockCollide());
        rig.Release(c.action);
    }
}

TEST(LevelMove, WheelMovesAndBlockedMovesStay) {
    LevelRig rig;
    rig.Frame(16);
    Access::Place(rig.level, 0, 0, 7, 5);
    rig.input.OnWheelScroll(-1);
    rig.Frame(16);
    EXPECT_EQ(rig.level.PieceX(), 6);
    rig.input.OnWheelScroll(1);
    rig.Frame(16);
    EXPECT_EQ(rig.level.PieceX(), 7);
    rig.Field()[7][10] = 1;  // right of the square (columns 8-9, rows 7-8)
    rig.Tap(GAMEACTION_MOVERIGHT);
    EXPECT_EQ(rig.level.PieceX(), 7);
    // Two presses in one frame: both move.
    for (int i = 0; i < 2; i++) {
        rig.Press(GAMEACTION_MOVELEFT);
        rig.Release(GAMEACTION_MOVELEFT);
    }
    rig.Frame(16);
    EXPECT_EQ(rig.level.PieceX(), 5);
}

TEST(LevelStylus, TapTurnsAndHoldsBesideAndBelowRepeat) {
    LevelRig rig;
    rig.Frame(16);
    // T (rows 1-3, column 2; column 3 in row 2) at x 7, y 10: cell (1, 2) on
    // screen at 14 * 9 - 26 = 100, 14 * 11 - 98 = 56.
    Access::Place(rig.level, 1, 0, 7, 10);
    rig.input.OnClickDown(105, 60, 0);
    rig.Frame(16);
    EXPECT_EQ(rig.level.Rotation(), 1);
    rig.input.OnClickUp(105, 60, 0);
    rig.Frame(16);

    // Left of the matrix's second column (x < 14 * 7 - 12 = 86): at once,
    // after 300 ms, then every 150 ms; the held click's own repeat events
    // (at 300 ms, then every 100 ms) count the zone down too, 10 ms each.
    // Moves at 10 ms, 300 (290 + 10), 440 (140 + 10), 580 (130 + 20).
    std::vector<unsigned char> xs;
    rig.input.OnClickDown(20, 60, 0);
    for (int t = 0; t < 62; t++) {
        rig.Frame(10);
        xs.push_back(rig.level.PieceX());
    }
    rig.input.OnClickUp(20, 60, 0);
    EXPECT_EQ(xs[0], 6);
    EXPECT_EQ(xs[28], 6);
    EXPECT_EQ(xs[29], 5);
    EXPECT_EQ(xs[42], 5);
    EXPECT_EQ(xs[43], 4);
    EXPECT_EQ(xs[56], 4);
    EXPECT_EQ(xs[57], 3);
    EXPECT_EQ(xs[61], 3);  // at the wall
    rig.Frame(10);

    // Below the matrix: drops at once, then after 250, 200, 150, 100 and 40
    // ms, the repeats at 300, 400, ... ms again counting 10 ms extra.
    Access::Place(rig.level, 0, 0, 7, 5);  // square, matrix bottom at screen y 14 * 9 - 98 = 28
    rig.input.OnClickDown(112, 200, 0);
    std::vector<uint32_t> dropsAt;
    unsigned char lasty = 5;
    for (uint32_t t = 10; t <= 800; t += 10) {
        rig.Frame(10);
        if (rig.level.PieceY() != lasty) dropsAt.push_back(t);
        lasty = rig.level.PieceY();
    }
    rig.input.OnClickUp(112, 200, 0);
    ASSERT_GE(dropsAt.size(), 7u);
    const std::vector<uint32_t> want = {10, 260, 440, 580, 670, 700, 740};
    EXPECT_EQ(std::vector<uint32_t>(dropsAt.begin(), dropsAt.begin() + 7), want);
}

TEST(LevelEnd, CollidingSpawnEndsTheGameWithoutLocking) {
    LevelRig rig;
    Access::SetNext(rig.level, 0);  // square spawns in rows 7-8, columns 8-9
    rig.Field()[8][9] = 5;
    rig.Frame(16);
    EXPECT_EQ(rig.level.State(), uint32_t(LEVEL_GAMEOVER));
    EXPECT_EQ(rig.Field()[7][8], 0);
    EXPECT_EQ(rig.Field()[8][9], 5);
    EXPECT_EQ(rig.stats.score, 0u);
}

TEST(LevelEnd, ScoreLinesAndLevelStopAt999999) {
    struct Case {
        uint32_t score, lines, level;
        uint32_t wantScore, wantLines, wantLevel;
    };
    static const Case cases[] = {
        {999000, 100, 3, 999203, 104, 4},
        {999900, 999997, 50, 999999, 999999, 51},
        {999999, 999999, 999999, 999999, 999999, 999999},
    };
    for (const Case& c : cases) {
        LevelRig rig(0, 1);
        rig.Frame(16);
        rig.stats = {c.level, c.score, c.lines};
        for (uint32_t r = 20; r < 24; r++) rig.FillRow(r, {9});
        Access::Place(rig.level, 2, 0, 8, 5);
        rig.Tap(GAMEACTION_FASTDROP);
        EXPECT_EQ(rig.stats.score, c.wantScore) << c.score;
        EXPECT_EQ(rig.stats.lines, c.wantLines) << c.lines;
        EXPECT_EQ(rig.stats.level, c.wantLevel) << c.level;
    }
}

}  // namespace
