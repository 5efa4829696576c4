// Blit geometry: mapping a logical destination position and source
// rectangle into the stored frames and clipping them, for straight and for
// turned and mirrored blits; and the pixel-exact overlap test.
#include <algorithm>
#include <utility>

#include "display/kmod_dsp.h"
#include "display/ksurf_2dbase.h"

namespace {

enum Side { LEFT = 0, TOP = 1, RIGHT = 2, BOTTOM = 3 };

int32_t& SideOf(tagRECT* rect, int side) {
    switch (side) {
    case LEFT: return rect->left;
    case TOP: return rect->top;
    case RIGHT: return rect->right;
    default: return rect->bottom;
    }
}

// Moves a source side inward by `amount`.
void Cut(tagRECT* rect, int side, int64_t amount) {
    // The side may pass the opposite one when more is cut than is there; the caller's final test
    // treats such a rectangle as empty.
    int32_t& v = SideOf(rect, side);
    const int64_t moved = (side == LEFT || side == TOP) ? v + amount : v - amount;
    v = static_cast<int32_t>(std::clamp<int64_t>(moved, INT32_MIN, INT32_MAX));
}

}  // namespace

bool K2DSurfaceBase::PrepareBlitRect(int32_t& x, int32_t& y, tagRECT* rect, int32_t sourceWidth,
                                     int32_t sourceHeight) const {
    return PrepareBlitFlipRect(x, y, rect, sourceWidth, sourceHeight, 0, 0);
}

// Clips a destination position and a source rectangle against each other, both in stored
// coordinates. The position is the top left of the drawn result, after the mirror and turn, while
// the rectangle stays in source orientation. Trimming the source moves the position only when the
// trimmed side lands on the left or top. False means nothing is left to draw; position and
// rectangle may have changed by then.
bool K2DSurfaceBase::PrepareBlitFlipRect(int32_t& x, int32_t& y, tagRECT* rect, int32_t sourceWidth,
                                         int32_t sourceHeight, uint16_t rotation, uint8_t flip) const {
    // Later steps move the position only right and down, so a start at or past the clipper's right
    // or bottom can be refused at once. A rectangle ending at 0 passes here and is found empty at
    // the end.
    if (!rect || x >= clipper.right || y >= clipper.bottom || rect->left >= rect->right ||
        rect->top >= rect->bottom || rect->right < 0 || rect->bottom < 0 || rect->left >= sourceWidth ||
        rect->top >= sourceHeight)
        return false;

    // land[d] = the source side that lands on destination side d: mirror
    // first, then turn clockwise a quarter at a time.
    int land[4] = {LEFT, TOP, RIGHT, BOTTOM};
    if (flip & KFLIP_HORIZONTAL) std::swap(land[LEFT], land[RIGHT]);
    if (flip & KFLIP_VERTICAL) std::swap(land[TOP], land[BOTTOM]);
    const int turns = (rotation >> 10) & 3;
    for (int i = 0; i < turns; ++i) {
        // What was on the bottom comes to the left, the left goes to the top, and so on. One turn
        // of an unmirrored rectangle gives {BOTTOM, LEFT, TOP, RIGHT}: the source's left column
        // becomes the top row.
        const int turned[4] = {land[BOTTOM], land[LEFT], land[TOP], land[RIGHT]};
        std::copy(turned, turned + 4, land);
    }
    auto destinationSide = [&](int sourceSide) {
        for (int d = 0; d < 4; ++d)
            if (land[d] == sourceSide) return d;
        return static_cast<int>(LEFT);
    };
    int64_t px = x, py = y;
    auto movePosition = [&](int sourceSide, int64_t amount) {
        const int d = destinationSide(sourceSide);
        if (d == LEFT) px += amount;
        else if (d == TOP) py += amount;
    };

    // Source sides outside the source.
    if (rect->left < 0) {
        // With left = -5 and x = 10 an unturned blit gets left 0 and x 15. After one turn the
        // source's left lands on top, so y moves by 5 instead.
        const int64_t amount = -static_cast<int64_t>(rect->left);
        rect->left = 0;
        movePosition(LEFT, amount);
    }
    if (rect->top < 0) {
        const int64_t amount = -static_cast<int64_t>(rect->top);
        rect->top = 0;
        movePosition(TOP, amount);
    }
    // Destination before the clipper's left and top.
    if (px < clipper.left) {
        // The source loses what lies before the clipper, from whichever side lands there. With the
        // clipper at 0, a mirrored copy at -3 loses 3 columns from the source's right.
        Cut(rect, land[LEFT], clipper.left - px);
        px = clipper.left;
    }
    if (py < clipper.top) {
        Cut(rect, land[TOP], clipper.top - py);
        py = clipper.top;
    }
    // Source sides beyond the source.
    if (rect->right > sourceWidth) {
        // This holds after the clipper cut too. Mirrored, with source width 10, rectangle 0 to 15,
        // position -3 and the clipper at 0, the earlier cut left right = 12 and position 0; the 2
        // columns still too many move it to 2, the same as -3 + 5.
        const int64_t amount = static_cast<int64_t>(rect->right) - sourceWidth;
        rect->right = sourceWidth;
        movePosition(RIGHT, amount);
    }
    if (rect->bottom > sourceHeight) {
        const int64_t amount = static_cast<int64_t>(rect->bottom) - sourceHeight;
        rect->bottom = sourceHeight;
        movePosition(BOTTOM, amount);
    }
    // Destination past the clipper's right and bottom.
    int64_t extentX = static_cast<int64_t>(rect->right) - rect->left;
    int64_t extentY = static_cast<int64_t>(rect->bottom) - rect->top;
    // The rectangle is in source orientation, so an odd number of turns exchanges the drawn width
    // and height. At position 90 with drawn width 20 and a clipper ending at 100, 10 pixels are
    // cut from the side that lands right.
    if (turns & 1) std::swap(extentX, extentY);
    if (px + extentX > clipper.right) Cut(rect, land[RIGHT], px + extentX - clipper.right);
    if (py + extentY > clipper.bottom) Cut(rect, land[BOTTOM], py + extentY - clipper.bottom);

    x = static_cast<int32_t>(std::clamp<int64_t>(px, INT32_MIN, INT32_MAX));
    y = static_cast<int32_t>(std::clamp<int64_t>(py, INT32_MIN, INT32_MAX));
    return rect->left < rect->right && rect->top < rect->bottom;
}

// A null `source` stands for the whole source in its logical size, because the display mapping
// comes next; the clip then works with stored sizes. Once the surfaces pass the first test, the
// outputs are written even when the result is KERR_BADPARAM.
int32_t K2DSurfaceBase::GetBltFastPositions(int32_t& x, int32_t& y, tagRECT* clipped, const tagRECT* source,
                                            const K2DSurfaceBase* sourceSurface) const {
    if (!clipped || !IsCreated() || !sourceSurface || !sourceSurface->IsCreated()) return KERR_FAILED;
    *clipped = source ? *source
                      : tagRECT{0, 0, static_cast<int32_t>(sourceSurface->GetWidth()),
                                static_cast<int32_t>(sourceSurface->GetHeight())};
    const ClassKDisplay* display = Display();
    if (display)
        display->VirtualRectPos(x, y, clipped, storedwidth, storedheight, sourceSurface->storedwidth,
                                sourceSurface->storedheight);
    return PrepareBlitRect(x, y, clipped, static_cast<int32_t>(sourceSurface->storedwidth),
                           static_cast<int32_t>(sourceSurface->storedheight))
               ? KERR_OK
               : KERR_BADPARAM;
}

int32_t K2DSurfaceBase::GetBltFlipPositions(int32_t& x, int32_t& y, tagRECT* clipped, const tagRECT* source,
                                            const K2DSurfaceBase* sourceSurface, uint16_t rotation,
                                            uint8_t& flip) const {
    if (!clipped || !IsCreated() || !sourceSurface || !sourceSurface->IsCreated()) return KERR_FAILED;
    *clipped = source ? *source
                      : tagRECT{0, 0, static_cast<int32_t>(sourceSurface->GetWidth()),
                                static_cast<int32_t>(sourceSurface->GetHeight())};
    const ClassKDisplay* display = Display();
    if (display) {
        display->VirtualRectPos(x, y, clipped, storedwidth, storedheight, sourceSurface->storedwidth,
                                sourceSurface->storedheight, rotation);
        // A horizontal mirror becomes a vertical one in a swapped frame, and the reverse. `flip`
        // goes back to the caller, whose drawing must use this value with the mapped rectangle.
        if (display->swap) {
            const uint8_t h = flip & KFLIP_HORIZONTAL, v = flip & KFLIP_VERTICAL;
            flip = static_cast<uint8_t>((flip & ~(KFLIP_HORIZONTAL | KFLIP_VERTICAL)) | (h ? 2u : 0u) | (v ? 1u : 0u));
        }
    }
    return PrepareBlitFlipRect(x, y, clipped, static_cast<int32_t>(sourceSurface->storedwidth),
                               static_cast<int32_t>(sourceSurface->storedheight), rotation, flip)
               ? KERR_OK
               : KERR_BADPARAM;
}

// Maps one surface's position and rectangle and clamps the rectangle to the
// surface's clipper, moving the position with it so the pixels stay put.
static bool PlaceForIntersect(const K2DSurfaceBase* surface, const ClassKDisplay* display, int32_t& x, int32_t& y,
                              tagRECT& rect) {
    if (display) {
        // Positions refer to the display buffer here, not to the surface being tested, so the
        // buffer's size is the frame for the mapping.
        const uint32_t w = display->buffer.GetWidth(), h = display->buffer.GetHeight();
        display->VirtualRectPos(x, y, &rect, w, h, surface->storedwidth, surface->storedheight);
    }
    const tagRECT& c = surface->clipper;
    if (rect.left >= rect.right || rect.top >= rect.bottom) return false;
    if (rect.right <= c.left || rect.bottom <= c.top || rect.left >= c.right || rect.top >= c.bottom) return false;
    // Positions and rectangles come unchecked: moved in 64 bits and held.
    auto moved = [](int32_t v, int64_t by) {
        return static_cast<int32_t>(std::clamp<int64_t>(v + by, INT32_MIN, INT32_MAX));
    };
    if (rect.left < c.left) {
        x = moved(x, static_cast<int64_t>(c.left) - rect.left);
        rect.left = c.left;
    }
    if (rect.top < c.top) {
        y = moved(y, static_cast<int64_t>(c.top) - rect.top);
        rect.top = c.top;
    }
    if (rect.right > c.right) rect.right = c.right;
    if (rect.bottom > c.bottom) rect.bottom = c.bottom;
    return rect.left < rect.right && rect.top < rect.bottom;
}

// The rectangles are copied because placing and overlapping them changes them. `contact` is in
// stored coordinates, is (-1, -1) when there is no hit, and stays untouched when a surface isn't
// created.
bool K2DSurfaceBase::Intersect(int32_t x1, int32_t y1, const tagRECT* rect1, int32_t x2, int32_t y2,
                               const tagRECT* rect2, const K2DSurfaceBase* other, tagPOINT* contact) const {
    if (!IsCreated() || !other || !other->IsCreated()) return false;
    tagRECT rects[2];
    rects[0] = rect1 ? *rect1 : tagRECT{0, 0, static_cast<int32_t>(GetWidth()), static_cast<int32_t>(GetHeight())};
    rects[1] = rect2 ? *rect2
                     : tagRECT{0, 0, static_cast<int32_t>(other->GetWidth()), static_cast<int32_t>(other->GetHeight())};
    if (contact) *contact = {-1, -1};
    const ClassKDisplay* display = Display();
    if (!PlaceForIntersect(this, display, x1, y1, rects[0])) return false;
    if (!PlaceForIntersect(other, display, x2, y2, rects[1])) return false;
    return KxMiscIntersect(x1, y1, x2, y2, rects, hitmask, other->hitmask, storedwidth, other->storedwidth, contact);
}

static uint32_t MaskBits(const uint32_t* mask, uint32_t wordsPerRow, int64_t row, int64_t column) {
    const int64_t w = column >> 5;
    const int s = static_cast<int>(column & 31);
    const uint32_t* line = mask + row * wordsPerRow;
    const uint32_t a = w < wordsPerRow ? line[w] : 0;
    // Needed because shifting a 32-bit word by 32 is undefined. Otherwise two words join: column
    // 40 takes the low 24 bits of word 1 and the high 8 of word 2.
    if (s == 0) return a;
    const uint32_t b = w + 1 < wordsPerRow ? line[w + 1] : 0;
    return (a << s) | (b >> (32 - s));
}

bool KxMiscIntersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, tagRECT* rects, const uint32_t* mask1,
                     const uint32_t* mask2, uint32_t width1, uint32_t width2, tagPOINT* contact) {
    if (contact) *contact = {-1, -1};
    if (!rects) return false;
    tagRECT& r1 = rects[0];
    tagRECT& r2 = rects[1];
    // Contacts are reported where the pixel is drawn: the position plus the
    // offset inside the rectangle as given (also for sub-rectangles).
    const int64_t left1 = r1.left, top1 = r1.top;
    int64_t w1 = static_cast<int64_t>(r1.right) - r1.left, h1 = static_cast<int64_t>(r1.bottom) - r1.top;
    const int64_t w2 = static_cast<int64_t>(r2.right) - r2.left, h2 = static_cast<int64_t>(r2.bottom) - r2.top;
    const int64_t X1 = x1, Y1 = y1, X2 = x2, Y2 = y2;
    if (X1 + w1 <= X2 || X1 >= X2 + w2 || Y1 + h1 <= Y2 || Y1 >= Y2 + h2) return false;
    // The rectangle that starts first is cut to where the other begins: X1 = 10 and X2 = 14 move
    // r1.left by 4 and shorten w1 by 4. The size of r2 is read again from its sides below.
    if (X1 < X2) {
        r1.left = static_cast<int32_t>(r1.left + (X2 - X1));
        w1 -= X2 - X1;
    } else if (X1 > X2) {
        r2.left = static_cast<int32_t>(r2.left + (X1 - X2));
    }
    if (Y1 < Y2) {
        r1.top = static_cast<int32_t>(r1.top + (Y2 - Y1));
        h1 -= Y2 - Y1;
    } else if (Y1 > Y2) {
        r2.top = static_cast<int32_t>(r2.top + (Y1 - Y2));
    }
    const int64_t width = std::min<int64_t>(w1, static_cast<int64_t>(r2.right) - r2.left);
    const int64_t height = std::min<int64_t>(h1, static_cast<int64_t>(r2.bottom) - r2.top);
    if (width <= 0 || height <= 0) return false;

    if (!mask1 || !mask2) {
        if (contact)
            *contact = {static_cast<int32_t>(X1 + r1.left - left1), static_cast<int32_t>(Y1 + r1.top - top1)};
        return true;
    }
    const uint32_t words1 = (width1 + 31) / 32, words2 = (width2 + 31) / 32;
    // Rows go down and blocks of 32 columns go right, so the first hit is in the topmost row and
    // is its leftmost pixel.
    for (int64_t row = 0; row < height; ++row) {
        const int64_t row1 = r1.top + row, row2 = r2.top + row;
        for (int64_t k = 0; k < width; k += 32) {
            const int64_t remaining = std::min<int64_t>(32, width - k);
            uint32_t test = MaskBits(mask1, words1, row1, r1.left + k) & MaskBits(mask2, words2, row2, r2.left + k);
            // Drops the columns past the overlap. With 5 left the shift is 27 and bit 4 is the
            // first column; a highest bit of 3 then gives offset 4 - 3 = 1.
            if (remaining < 32) test >>= (32 - remaining);
            if (!test) continue;
            int highest = 31;
            while (!(test & (1u << highest))) --highest;
            const int64_t offset = (remaining - 1) - highest;  // leftmost set pixel
            if (contact)
                *contact = {static_cast<int32_t>(X1 + r1.left + k + offset - left1),
                            static_cast<int32_t>(Y1 + row1 - top1)};
            return true;
        }
    }
    return false;
}
