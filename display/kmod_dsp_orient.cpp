// Display orientation: resolving the requested orientation, the screen
// layout for Flip, and the mapping of logical coordinates into the stored
// frame of surfaces and of device input into logical directions.
#include <cstdint>
#include <utility>

#include "core/kolvframe.h"
#include "display/kmod_dsp.h"
#include "game/hooks/Vexolt2_gl.h"

// Decides how the logical picture lies on the framebuffer and maps positions, rectangles, angles
// and input to match. ChangeOrientation resolves a request to 0..3 quarter turns, has the screen
// steps laid out, derives swap and the stored directions from them, and then rebuilds the buffers.
// The position, rectangle and angle mappings read swap and the stored directions, which stay
// neutral unless the configuration rotates surfaces. The direction pad and tilt mappings read the
// orientation itself.
void ClassKDisplay::SetLayout() {
    const int32_t w = static_cast<int32_t>(screenwidth), h = static_cast<int32_t>(screenheight);
    const int32_t b = static_cast<int32_t>(screenbytesperpixel), l = static_cast<int32_t>(screenbytesperline);
    switch (orientation & 3) {
    case 0:
        logicalwidth = screenwidth;
        logicalheight = screenheight;
        screenxstep = b;
        screenystep = l;
        screenorigin = 0;
        break;
    case 1:
        // Logical x runs down the screen and y runs left, from the top right pixel. With 320 x 240
        // at 2 bytes and 640 per line the origin is 638, and logical (239, 319) lands at 638 + 239
        // x 640 - 319 x 2 = 152960, the start of the last row.
        logicalwidth = screenheight;
        logicalheight = screenwidth;
        screenxstep = l;
        screenystep = -b;
        screenorigin = (w - 1) * b;
        break;
    case 2:
        logicalwidth = screenwidth;
        logicalheight = screenheight;
        screenxstep = -b;
        screenystep = -l;
        // The origin is the screen's last pixel, since both steps run backwards.
        screenorigin = (w - 1) * b + (h - 1) * l;
        break;
    default:
        logicalwidth = screenheight;
        logicalheight = screenwidth;
        screenxstep = -l;
        screenystep = b;
        // The origin is the first pixel of the last row: x runs up the screen and y runs right.
        screenorigin = (h - 1) * l;
        break;
    }
}

int32_t ClassKDisplay::ChangeOrientation(uint8_t requested) {
    if (!IsOpen()) return 0;
    // This platform's window has no client rectangle: the screen keeps the
    // framebuffer's size.
    int32_t native[2] = {0, 0};
    kcDspInfNativeResolution(platform, native);
    const int32_t w = native[0], h = native[1];
    const uint8_t s = systemrotation & 3;
    uint8_t resolved;
    switch (requested) {
    case KORIENT_NORMAL:
    case KORIENT_ROTATE90:
    case KORIENT_ROTATE180:
    case KORIENT_ROTATE270: resolved = requested; break;
    case KORIENT_PORTRAIT:
        // A wide screen the system has not turned by a quarter gets 3: 800 x 480 with s = 0. With
        // s = 1 or 3, or on a square screen, the system's rotation is kept; a tall screen gets 0.
        if (w > h && s != 1 && s != 3) resolved = 3;
        else if (w >= h) resolved = s;
        else resolved = 0;
        break;
    case KORIENT_LANDSCAPE:
        // The counterpart for landscape: 480 x 800 with s = 0 gets 1, a wide screen 0, and the
        // remaining cases keep s.
        if (w < h && s != 1 && s != 3) resolved = 1;
        else if (w > h) resolved = 0;
        else resolved = s;
        break;
    case KORIENT_SYSTEM:
    case KORIENT_SYSTEM2: resolved = s; break;
    // An unknown request leaves before any state has changed.
    default: return 0;
    }

    // Saved before the fields are overwritten, because surfaces are told below which mapping their
    // stored pixels were in.
    int32_t previous[3] = {storedxdir, storedydir, swap ? 1 : 0};
    orientation = resolved;
    // Must come before the stored directions are worked out, as they are read from the steps it
    // sets.
    SetLayout();
    if (driver) KolvGL_UpdateDisplay(driver);

    storedxdir = 1;
    storedydir = 1;
    swap = 0;
    const KDISPLAYCONFIG* config = kcd ? kcd->DisplayConfig() : nullptr;
    const bool rotate = config && config->rotatesurfaces;
    if (rotate) {
        const int32_t ax = screenxstep < 0 ? -screenxstep : screenxstep;
        const int32_t ay = screenystep < 0 ? -screenystep : screenystep;
        // The larger step is the one that crosses screen lines; if that is x, stored frames have
        // their axes exchanged.
        swap = ax > ay ? 1 : 0;
        // With the axes exchanged, a backward logical x is a backward stored y, and the other way
        // round. Orientation 1 has steps 640 and -2, so swap is 1 and storedxdir is -1: logical
        // (0, 0) is stored at the right end of the first row.
        if (screenxstep < 0) (swap ? storedydir : storedxdir) = -1;
        if (screenystep < 0) (swap ? storedxdir : storedydir) = -1;
        keptrotated = 1;
    } else {
        keptrotated = 0;
    }

    const bool recreate = buffer.IsCreated();
    if (recreate) {
        conversion.Free();
        buffer.Free();
        CreateBuffer();
        if (rotate) {
            for (uint32_t i = 0; i < surfacecapacity; ++i) {
                K2DSurfaceBase* surface = surfaces[i];
                // The two display buffers are passed over because they have just been created in
                // the new layout.
                if (surface && surface != &buffer && surface != &conversion) surface->OnChangeOrientation(previous);
            }
        }
    }
    SetFlipRect(nullptr);
    // The owner is told last, when the new buffer and flip rectangle are in place.
    if (recreate && owner) owner->OnDisplayChange(this);
    return 1;
}

// Keeps the orientation and stored directions, so other surfaces need no turning; just the layout
// and the display's buffers are redone. The rectangle is ignored.
void ClassKDisplay::OnChangeSize(const tagRECT*) {
    if (!IsOpen()) return;
    SetLayout();
    const bool recreate = buffer.IsCreated();
    if (recreate) {
        conversion.Free();
        buffer.Free();
        CreateBuffer();
    }
    SetFlipRect(nullptr);
    if (recreate && owner) owner->OnDisplayChange(this);
}

namespace {

// side - v, held to 32 bits: positions far off the surface stay far off on
// the mirrored side instead of wrapping round onto it.
int32_t Mirror(int64_t side, int32_t v) {
    const int64_t m = side - v;
    // Only the upper end needs a check: side is at least -1, and -1 - INT32_MAX still fits in 32
    // bits.
    return m > INT32_MAX ? INT32_MAX : static_cast<int32_t>(m);
}

// The edges trade places so that low stays below high. As high is exclusive, the full side is
// used: 10..30 on a side of 100 becomes 70..90.
void MirrorSpan(int32_t& low, int32_t& high, uint32_t side) {
    const int32_t newLow = Mirror(side, high);
    high = Mirror(side, low);
    low = newLow;
}

}  // namespace

void ClassKDisplay::VirtualPos(int32_t& x, int32_t& y, uint32_t storedWidth, uint32_t storedHeight) const {
    if (swap) std::swap(x, y);
    // A pixel mirrors about side - 1, unlike a rectangle edge: on a width of 100, x = 0 becomes
    // 99. The swap comes first because the sizes are those of the stored frame.
    if (storedxdir == -1) x = Mirror(static_cast<int64_t>(storedWidth) - 1, x);
    if (storedydir == -1) y = Mirror(static_cast<int64_t>(storedHeight) - 1, y);
}

void ClassKDisplay::VirtualRect(tagRECT* rect, uint32_t storedWidth, uint32_t storedHeight) const {
    if (!rect) return;
    if (swap) {
        std::swap(rect->left, rect->top);
        std::swap(rect->right, rect->bottom);
    }
    if (storedxdir == -1) MirrorSpan(rect->left, rect->right, storedWidth);
    if (storedydir == -1) MirrorSpan(rect->top, rect->bottom, storedHeight);
}

// Undoes VirtualRect by taking its steps in reverse: mirrors while still in stored axes, then the
// swap.
void ClassKDisplay::ReVirtualRect(tagRECT* rect, uint32_t storedWidth, uint32_t storedHeight) const {
    if (!rect) return;
    if (storedydir == -1) MirrorSpan(rect->top, rect->bottom, storedHeight);
    if (storedxdir == -1) MirrorSpan(rect->left, rect->right, storedWidth);
    if (swap) {
        std::swap(rect->left, rect->top);
        std::swap(rect->right, rect->bottom);
    }
}

void ClassKDisplay::VirtualRectPos(int32_t& x, int32_t& y, tagRECT* sourceRect, uint32_t dstStoredWidth,
                                   uint32_t dstStoredHeight, uint32_t srcStoredWidth,
                                   uint32_t srcStoredHeight) const {
    VirtualRectPos(x, y, sourceRect, dstStoredWidth, dstStoredHeight, srcStoredWidth, srcStoredHeight, 0);
}

void ClassKDisplay::VirtualRectPos(int32_t& x, int32_t& y, tagRECT* sourceRect, uint32_t dstStoredWidth,
                                   uint32_t dstStoredHeight, uint32_t srcStoredWidth, uint32_t srcStoredHeight,
                                   uint16_t rotation) const {
    VirtualPos(x, y, dstStoredWidth, dstStoredHeight);
    // Without a rectangle the extent is unknown, so the position stays the mapped point.
    if (!sourceRect) return;
    VirtualRect(sourceRect, srcStoredWidth, srcStoredHeight);
    // A mirrored block extends from the mapped point towards smaller stored
    // coordinates: move the position to its stored top-left corner.
    // In 64 bits: an unchecked source rectangle may span any distance.
    int64_t extentX = static_cast<int64_t>(sourceRect->right) - sourceRect->left;
    int64_t extentY = static_cast<int64_t>(sourceRect->bottom) - sourceRect->top;
    // Angles have 4096 units to the turn, so this is zero just for 0 and half turns (2048). Any
    // other angle exchanges the extents.
    if ((rotation & 0x7FF) != 0) std::swap(extentX, extentY);
    auto held = [](int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    // On a stored width of 100, a block 20 wide at x = 10 maps to 89 and covers 70..89, so its
    // corner is 89 - 20 + 1 = 70.
    if (storedxdir == -1) x = held(x - extentX + 1);
    if (storedydir == -1) y = held(y - extentY + 1);
}

void ClassKDisplay::VirtualMouse(int32_t&, int32_t&) const {
    // Only windows with a client rectangle turn pointer positions; this
    // platform's window has none.
}

void ClassKDisplay::VirtualDPad(uint32_t& button, const KBUTTONLIST* list) const {
    if (!list) return;
    // The turn relative to the system's rotation. The mask also handles a negative difference: 0 -
    // 1 gives 3.
    const uint32_t r = static_cast<uint32_t>(orientation - systemrotation) & 3;
    if (r == 0) return;
    // Directions in clockwise order: up, right, down, left (entries 4, 7, 5, 6).
    const uint32_t codes[4] = {list->button[4], list->button[7], list->button[5], list->button[6]};
    for (uint32_t i = 0; i < 4; ++i)
        if (codes[i] != 0 && button == codes[i]) {
            // Steps r places back round the circle: with r = 1, up becomes left. Returning at once
            // keeps the new code from being matched and turned again. Zero codes are skipped, and
            // a button outside the four is left alone.
            button = codes[(i + 4 - r) & 3];
            return;
        }
}

void ClassKDisplay::VirtualTilt(int32_t& x, int32_t& y) const {
    // Both readings are saved first, since x is overwritten before y is worked out. Orientation 1
    // turns (5, 2) into (2, -5).
    const int32_t ox = x, oy = y;
    // The most negative reading turns to the most positive one.
    auto neg = [](int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; };
    switch (orientation & 3) {
    case 1: x = oy; y = neg(ox); break;
    case 2: x = neg(ox); y = neg(oy); break;
    case 3: x = neg(oy); y = ox; break;
    default: break;
    }
}

void ClassKDisplay::VirtualRotation(uint16_t& angle) const {
    if (storedxdir == -1) angle = static_cast<uint16_t>(4096 - (angle % 4096));
    // A negative result wraps in 16 bits, which does no harm because 65536 is a multiple of 4096:
    // 2048 - 3000 becomes 64584, and modulo 4096 that is 3144, the same angle as -952.
    if (storedydir == -1) angle = static_cast<uint16_t>(2048 - (angle % 4096));
    if (swap) angle = static_cast<uint16_t>(1024 - (angle % 4096));
    // Brings a full 4096, as the first mirror gives for angle 0, back to 0.
    angle = static_cast<uint16_t>(angle % 4096);
}
