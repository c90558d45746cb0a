// Our window as a bare SDL2 + SDL_ttf program would build it: a software window surface, one
// font file, every control drawn by hand. The peer that start-up and memory are closest to.

#include "PeerLoops.h"
#include "PeerWindow.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using Peer::TBox;

struct TSurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct TFontClose {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using TSurface = std::unique_ptr<SDL_Surface, TSurfaceFree>;
using TFont = std::unique_ptr<TTF_Font, TFontClose>;

constexpr SDL_Color LABEL_TEXT{0, 0, 0, 255};
constexpr SDL_Color BUTTON_TEXT{0x1A, 0x1A, 0x1A, 255};
constexpr Uint32 BUTTON_FACE = 0xFBFBFB;
constexpr Uint32 BUTTON_EDGE = 0xADADAD;

struct TWindow {
    SDL_Window* Window = nullptr;
    TFont LabelFont;
    TFont ButtonFont;
    // The work bitmap: ARGB words, drawn with alpha blending. SDL blends unpremultiplied
    // colours; for the fill colour that gives the same half-transparent red as a premultiplied
    // blend with its red read as equal to its alpha.
    TSurface Bmp;
    std::string Label1 = "Label1";
    std::string Label2 = "Label2";
};

SDL_Rect Rect(const TBox& b)
{
    return {b.X, b.Y, b.W, b.H};
}

// Draws `text` at (x, y), or centred in `box` if `centre` is set.
void DrawText(SDL_Surface* target, TTF_Font* font, const std::string& text, SDL_Color colour, const TBox& box,
              bool centre)
{
    const TSurface ink(TTF_RenderUTF8_Blended(font, text.c_str(), colour));
    if (!ink)
        return;
    SDL_Rect at{box.X, box.Y, ink->w, ink->h};
    if (centre) {
        at.x = box.X + (box.W - ink->w) / 2;
        at.y = box.Y + (box.H - ink->h) / 2;
    }
    SDL_Rect clip = Rect(box);
    SDL_SetClipRect(target, &clip);
    SDL_BlitSurface(ink.get(), nullptr, target, &at);
    SDL_SetClipRect(target, nullptr);
}

void Paint(TWindow& w)
{
    SDL_Surface* screen = SDL_GetWindowSurface(w.Window);
    if (screen == nullptr)
        return;
    const auto rgb = [screen](Uint32 c) { return SDL_MapRGB(screen->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); };
    SDL_FillRect(screen, nullptr, rgb(Peer::BACKGROUND));
    SDL_Rect image = Rect(Peer::IMAGE);
    SDL_BlitSurface(w.Bmp.get(), nullptr, screen, &image);
    SDL_Rect edge = Rect(Peer::BUTTON);
    SDL_FillRect(screen, &edge, rgb(BUTTON_EDGE));
    SDL_Rect face{edge.x + 1, edge.y + 1, edge.w - 2, edge.h - 2};
    SDL_FillRect(screen, &face, rgb(BUTTON_FACE));
    DrawText(screen, w.ButtonFont.get(), "btnStart", BUTTON_TEXT, Peer::BUTTON, true);
    DrawText(screen, w.LabelFont.get(), w.Label1, LABEL_TEXT, Peer::LABEL1, false);
    DrawText(screen, w.LabelFont.get(), w.Label2, LABEL_TEXT, Peer::LABEL2, false);
    SDL_UpdateWindowSurface(w.Window);
}

void Run(TWindow& w)
{
    const timespec c1 = Peer::Now();
    Peer::SdlLockStores(w.Bmp.get());
    w.Label1 = Peer::ResultLine(c1);
    const timespec c2 = Peer::Now();
    Peer::SdlPutPixels(w.Bmp.get());
    w.Label2 = Peer::ResultLine(c2);
    // Clicks and keys made during the run are dropped, not queued.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
    Paint(w);
}

int Fail(const char* what)
{
    std::fprintf(stderr, "sdl peer: %s: %s\n", what, SDL_GetError());
    return 1;
}

} // namespace

int main(int /*argc*/, char** /*argv*/)
{
    // A software window surface with no OpenGL stack behind it, as Tarrowby's.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return Fail("SDL_Init");
    if (TTF_Init() != 0)
        return Fail("TTF_Init");
    int status = 0;
    {
        TWindow w;
        w.LabelFont.reset(TTF_OpenFont(PEER_FONT_FILE, Peer::LABEL_FONT_PX));
        w.ButtonFont.reset(TTF_OpenFont(PEER_FONT_FILE, Peer::BUTTON_FONT_PX));
        w.Bmp.reset(SDL_CreateRGBSurfaceWithFormat(0, Peer::BMP_WIDTH, Peer::BMP_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888));
        w.Window = SDL_CreateWindow(Peer::TITLE, 0, 0, Peer::CLIENT_WIDTH, Peer::CLIENT_HEIGHT, SDL_WINDOW_SHOWN);
        if (!w.LabelFont || !w.ButtonFont || !w.Bmp || w.Window == nullptr) {
            status = Fail("set-up");
        } else {
            SDL_SetSurfaceBlendMode(w.Bmp.get(), SDL_BLENDMODE_BLEND);
            Paint(w);
            bool pressed = false;
            SDL_Event e;
            while (SDL_WaitEvent(&e) != 0 && e.type != SDL_QUIT) {
                if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
                    Paint(w);
                else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT)
                    pressed = Peer::BUTTON.Contains(e.button.x, e.button.y);
                else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) {
                    if (pressed && Peer::BUTTON.Contains(e.button.x, e.button.y))
                        Run(w);
                    pressed = false;
                } else if (e.type == SDL_KEYDOWN
                           && (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_SPACE))
                    Run(w);
            }
        }
        if (w.Window != nullptr)
            SDL_DestroyWindow(w.Window);
    }
    TTF_Quit();
    SDL_Quit();
    return status;
}
