// Desktop front end of the stand-in: an SDL window showing the framebuffer
// scaled by a whole factor, keyboard and game controller as the console's
// buttons.  Closing the window ends the program like the framework's Quit.
#include <SDL.h>

#include <cstdio>
#include <vector>

#include "core/ktypes.h"
#include "device/emu/kcd_emu_internal.h"
#include "device/emu/kcdemu.h"

namespace kcdemu {

namespace {

// Runs the desktop window between DesktopStart and DesktopStop. On each DesktopPass it drains
// SDL's event queue, merges the keyboard, pad, stick and trigger state into State::frontend, then
// draws the framebuffer through Present. The input sources are kept apart until that merge, so
// letting go on one does not release a button still held on another. g_window doubles as the
// started flag: without it DesktopPass returns at once and DesktopSetTitle only stores the text.
// The texture is created by the first Present that has a framebuffer, not by DesktopStart.
SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
uint32_t g_texturewidth = 0, g_textureheight = 0;
SDL_GameController* g_controller = nullptr;
uint32_t g_keys = 0;       // buttons held on the keyboard
uint32_t g_pad = 0;        // buttons held on the controller (buttons and d-pad)
uint32_t g_stick = 0;      // joystick contacts from the left stick
// Triggers arrive as axis events rather than button events, so they are held as flags and become
// the volume buttons in DesktopPass.
bool g_lefttrigger = false, g_righttrigger = false;
std::vector<uint8_t> g_rgb;
uint32_t g_screenshots = 0;

// Codes count from 1, so code 3 gives 1u << 2 = 4. Code 0 must not be passed: the shift count
// would wrap far beyond 31.
constexpr uint32_t Bit(uint32_t code) { return 1u << (code - 1); }

// An unmapped key gives 0, which changes nothing in either g_keys |= 0 or g_keys &= ~0, so callers
// need no check. The arrow keys Up and Left held together give two separate bits, while keypad 7
// gives the single diagonal contact.
uint32_t KeyButton(SDL_Keycode key) {
    switch (key) {
    case SDLK_UP: case SDLK_KP_8: return Bit(KBUTTON_UP);
    case SDLK_DOWN: case SDLK_KP_2: return Bit(KBUTTON_DOWN);
    case SDLK_LEFT: case SDLK_KP_4: return Bit(KBUTTON_LEFT);
    case SDLK_RIGHT: case SDLK_KP_6: return Bit(KBUTTON_RIGHT);
    case SDLK_KP_7: return Bit(KBUTTON_UPLEFT);
    case SDLK_KP_9: return Bit(KBUTTON_UPRIGHT);
    case SDLK_KP_1: return Bit(KBUTTON_DOWNLEFT);
    case SDLK_KP_3: return Bit(KBUTTON_DOWNRIGHT);
    case SDLK_KP_5: case SDLK_SPACE: return Bit(KBUTTON_ENTER);
    case SDLK_a: return Bit(KBUTTON_A);
    case SDLK_b: return Bit(KBUTTON_B);
    case SDLK_x: return Bit(KBUTTON_X);
    case SDLK_y: return Bit(KBUTTON_Y);
    case SDLK_l: return Bit(KBUTTON_L);
    case SDLK_r: return Bit(KBUTTON_R);
    case SDLK_RETURN: case SDLK_KP_ENTER: return Bit(KBUTTON_START);
    case SDLK_BACKSPACE: case SDLK_RSHIFT: return Bit(KBUTTON_SELECT);
    case SDLK_PLUS: case SDLK_EQUALS: case SDLK_KP_PLUS: return Bit(KBUTTON_VOLUMEUP);
    case SDLK_MINUS: case SDLK_KP_MINUS: return Bit(KBUTTON_VOLUMEDOWN);
    default: return 0;
    }
}

// SDL names the face buttons by the Xbox layout, where A is at the bottom and X on the left, so
// those two swap letters here while B and Y keep theirs.
uint32_t PadButton(uint8_t button) {
    // Positions as on the console: A left, B right, X bottom, Y top.
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return Bit(KBUTTON_X);
    case SDL_CONTROLLER_BUTTON_B: return Bit(KBUTTON_B);
    case SDL_CONTROLLER_BUTTON_X: return Bit(KBUTTON_A);
    case SDL_CONTROLLER_BUTTON_Y: return Bit(KBUTTON_Y);
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return Bit(KBUTTON_L);
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Bit(KBUTTON_R);
    case SDL_CONTROLLER_BUTTON_START: return Bit(KBUTTON_START);
    case SDL_CONTROLLER_BUTTON_BACK: return Bit(KBUTTON_SELECT);
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return Bit(KBUTTON_ENTER);
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Bit(KBUTTON_UP);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Bit(KBUTTON_DOWN);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Bit(KBUTTON_LEFT);
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Bit(KBUTTON_RIGHT);
    default: return 0;
    }
}

// The left stick as the eight-way joystick: a diagonal closes only its own
// contact, as the console's does when pushed exactly diagonally.
uint32_t StickContacts() {
    if (!g_controller) return 0;
    // Axes run from -32768 to 32767, so a direction counts from about half deflection. SDL's y
    // grows downwards: x = 20000, y = -17000 gives dx = 1, dy = -1 and so UPRIGHT.
    constexpr int kDead = 16000;
    const int x = SDL_GameControllerGetAxis(g_controller, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(g_controller, SDL_CONTROLLER_AXIS_LEFTY);
    const int dx = x < -kDead ? -1 : (x > kDead ? 1 : 0);
    const int dy = y < -kDead ? -1 : (y > kDead ? 1 : 0);
    // The diagonals must be tested before the single directions, or dy < 0 alone would already
    // claim UPLEFT and UPRIGHT as UP.
    if (dx < 0 && dy < 0) return Bit(KBUTTON_UPLEFT);
    if (dx > 0 && dy < 0) return Bit(KBUTTON_UPRIGHT);
    if (dx < 0 && dy > 0) return Bit(KBUTTON_DOWNLEFT);
    if (dx > 0 && dy > 0) return Bit(KBUTTON_DOWNRIGHT);
    if (dy < 0) return Bit(KBUTTON_UP);
    if (dy > 0) return Bit(KBUTTON_DOWN);
    if (dx < 0) return Bit(KBUTTON_LEFT);
    if (dx > 0) return Bit(KBUTTON_RIGHT);
    return 0;
}

void OpenController() {
    // Only one controller is used at a time. SDL also reports already connected controllers as
    // added, so without this check the handle from DesktopStart would be overwritten and lost.
    if (g_controller) return;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
        if (SDL_IsGameController(i) && (g_controller = SDL_GameControllerOpen(i)) != nullptr) return;
}

void SaveScreenshot() {
    State& s = St();
    char name[64];
    // The number goes up even when writing fails, so a name is not tried twice in one run. With
    // the default folder the first path is shots/window-000.png.
    std::snprintf(name, sizeof(name), "/window-%03u.png", g_screenshots++);
    const std::string path = s.shotdir + name;
    if (MakeFolders(s.shotdir) && kcdemuWriteScreenshot(path)) {
        std::fprintf(stderr, "zzemu: screenshot %s\n", path.c_str());
        s.shotpaths.push_back(path);
    } else {
        std::fprintf(stderr, "zzemu: cannot write %s \n", path.c_str());
    }
}

void Present() {
    uint32_t width = 0, height = 0;
    // Without a framebuffer the window is cleared to black instead of keeping the last picture.
    if (!FramebufferRgb(&g_rgb, &width, &height)) {
        SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
        SDL_RenderClear(g_renderer);
        SDL_RenderPresent(g_renderer);
        return;
    }
    // Texture, logical size and window size follow the framebuffer, but only when its size
    // changes, so a window the user has resized keeps its size otherwise. For 320x240 at scale 2
    // the window becomes 640x480.
    if (!g_texture || width != g_texturewidth || height != g_textureheight) {
        if (g_texture) SDL_DestroyTexture(g_texture);
        g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                      static_cast<int>(width), static_cast<int>(height));
        g_texturewidth = width;
        g_textureheight = height;
        SDL_RenderSetLogicalSize(g_renderer, static_cast<int>(width), static_cast<int>(height));
        SDL_SetWindowSize(g_window, static_cast<int>(width * St().scale), static_cast<int>(height * St().scale));
    }
    // A failed creation leaves g_texture null, so the next pass tries again.
    if (!g_texture) return;
    // The pitch is the length of a row in bytes, three per pixel: 960 for a width of 320.
    SDL_UpdateTexture(g_texture, nullptr, g_rgb.data(), static_cast<int>(width * 3));
    SDL_RenderClear(g_renderer);
    SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
    SDL_RenderPresent(g_renderer);
}

}  // namespace

namespace {
char g_title[256] = "ZOROZOD";
}  // namespace

void DesktopSetTitle(const char* title) {
    // A null or empty title falls back to the default, and snprintf cuts longer ones to 255
    // characters.
    std::snprintf(g_title, sizeof(g_title), "%s", title && *title ? title : "ZOROZOD");
    if (g_window) SDL_SetWindowTitle(g_window, g_title);
}

bool DesktopStart() {
    if (g_window) return true;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) return false;
    const State& s = St();
    g_window = SDL_CreateWindow(g_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                static_cast<int>(s.fbwidth * s.scale), static_cast<int>(s.fbheight * s.scale),
                                SDL_WINDOW_RESIZABLE);
    if (!g_window) {
        SDL_Quit();
        return false;
    }
    g_renderer = SDL_CreateRenderer(g_window, -1, 0);
    // g_window has to go back to null here, or a later DesktopStart would report success without a
    // renderer.
    if (!g_renderer) {
        SDL_DestroyWindow(g_window);
        g_window = nullptr;
        SDL_Quit();
        return false;
    }
    // With whole factors only, a 320x240 picture in a 1000x700 window is drawn at 640x480 with
    // borders around it.
    SDL_RenderSetIntegerScale(g_renderer, SDL_TRUE);
    OpenController();
    return true;
}

void DesktopPass() {
    if (!g_window) return;
    State& s = St();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT: s.quitrequested = true; break;
        case SDL_KEYDOWN:
            // Key repeats are skipped so that holding F12 writes one file. Buttons need no such
            // check, since setting a bit twice changes nothing.
            if (event.key.keysym.sym == SDLK_F12 && !event.key.repeat) SaveScreenshot();
            g_keys |= KeyButton(event.key.keysym.sym);
            break;
        case SDL_KEYUP: g_keys &= ~KeyButton(event.key.keysym.sym); break;
        case SDL_CONTROLLERDEVICEADDED: OpenController(); break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // For a removal, which holds an instance ID, not a device index as for an addition.
            // Comparing it leaves our controller alone when a different one is unplugged.
            if (g_controller && event.cdevice.which ==
                                    SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_controller))) {
                SDL_GameControllerClose(g_controller);
                g_controller = nullptr;
                g_pad = 0;  // a button or trigger held while unplugged is released
                g_lefttrigger = g_righttrigger = false;
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN: g_pad |= PadButton(event.cbutton.button); break;
        case SDL_CONTROLLERBUTTONUP: g_pad &= ~PadButton(event.cbutton.button); break;
        case SDL_CONTROLLERAXISMOTION:
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) g_lefttrigger = event.caxis.value > 16000;
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) g_righttrigger = event.caxis.value > 16000;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) g_keys = 0;  // keys released elsewhere
            break;
        default: break;
        }
    }
    // Read after the event loop, because pumping events is what refreshes SDL's axis values. A
    // controller removed in this pass already reads as no contact.
    g_stick = StickContacts();
    // Assigned rather than ORed in, so released buttons disappear; State::pressed, which holds
    // script and test presses, is left untouched.
    s.frontend = g_keys | g_pad | g_stick | (g_lefttrigger ? Bit(KBUTTON_VOLUMEDOWN) : 0) |
                 (g_righttrigger ? Bit(KBUTTON_VOLUMEUP) : 0);
    Present();
}

void DesktopStop() {
    if (g_controller) SDL_GameControllerClose(g_controller);
    g_controller = nullptr;
    // The texture belongs to the renderer and the renderer draws to the window, so they are
    // destroyed in that order, with SDL_Quit last.
    if (g_texture) SDL_DestroyTexture(g_texture);
    g_texture = nullptr;
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    g_renderer = nullptr;
    if (g_window) SDL_DestroyWindow(g_window);
    g_window = nullptr;
    g_texturewidth = g_textureheight = 0;
    SDL_Quit();
}

}  // namespace kcdemu
