/*
 * Wraps an SDL window for the backend's loop and draws the form into it through the framework's
 * renderer. The constructor settles the scale before it sizes and places the window, and enters
 * the window in the shared table last. Showing or invalidating only raises a flag; the loop sees
 * it and calls PaintAndPresent, which takes the window surface or, failing that, a texture. Both
 * ways meet in PaintPixels, where the form paints itself through FEvents.
 */
#include "backends/sdl/SdlWindow.h"

#include "backends/sdl/XConnection.h"
#include "core/Exceptions.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace Fw {

// The header declares window, renderer and texture in that order, so they are destroyed in
// reverse: each goes before the thing it was made from.
void TSdlWindow::TWindowDeleter::operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
void TSdlWindow::TRendererDeleter::operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
void TSdlWindow::TTextureDeleter::operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }

TSdlWindow::TSdlWindow(const TWindowParams& params, IWindowEvents& events, TWindowTable& table, IRenderer& renderer)
    : FEvents(events), FTable(table), FRenderer(renderer)
{
    const auto* owner = dynamic_cast<const TSdlWindow*>(params.Owner);
    const bool keepsSize = params.Dialog || owner != nullptr;
    // Made hidden, and at the form's unscaled size: the scale is read from the finished window,
    // and the user sees none of the resizing and moving below.
    FWindow.reset(SDL_CreateWindow(params.Caption.c_str(), params.Dialog ? SDL_WINDOWPOS_CENTERED : params.Left,
                                   params.Dialog ? SDL_WINDOWPOS_CENTERED : params.Top, params.ClientWidth,
                                   params.ClientHeight,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI
                                       | (keepsSize ? 0 : SDL_WINDOW_RESIZABLE)));
    if (!FWindow)
        throw EPlatformError(std::string("Cannot create a window: ") + SDL_GetError());
    if (params.Icon.Pixels != nullptr)
        SetIcon(params.Icon);
    FUnitsPerDip = XftScale(FWindow.get());
    // A form 401 wide at scale 1.25 comes to 501.25 and is made 501 units wide.
    const int width = static_cast<int>(std::lround(params.ClientWidth * FUnitsPerDip));
    const int height = static_cast<int>(std::lround(params.ClientHeight * FUnitsPerDip));
    if (FUnitsPerDip != 1)
        SDL_SetWindowSize(FWindow.get(), width, height);
    // Never smaller than the form, which is laid out for its size (WM_NORMAL_HINTS' minimum, which
    // window managers keep to).
    SDL_SetWindowMinimumSize(FWindow.get(), width, height);
    if (params.Dialog) {
        // Over its owner, held above it by the window manager and modal to it; centred on the
        // screen where it has none.
        if (owner != nullptr) {
            int x = 0, y = 0, ownerWidth = 0, ownerHeight = 0;
            SDL_GetWindowPosition(owner->Handle(), &x, &y);
            SDL_GetWindowSize(owner->Handle(), &ownerWidth, &ownerHeight);
            // Within the work area of the owner's screen, though the owner reach beyond it: OK
            // stays where the user can reach it.
            SDL_Rect area{0, 0, 0, 0};
            const int display = SDL_GetWindowDisplayIndex(owner->Handle());
            if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0)
                area = {0, 0, 0, 0};
            // On a work area from 0 to 1920, a box 300 wide centred at 1850 moves back to 1620. A
            // box larger than the area starts at the area's edge, as `start` wins over the other
            // limit. With no known area (length 0) only negative positions are corrected, to 0.
            const auto within = [](int at, int size, int start, int length) {
                return std::max(start, length > 0 ? std::min(at, start + length - size) : at);
            };
            SDL_SetWindowPosition(FWindow.get(), within(x + (ownerWidth - width) / 2, width, area.x, area.w),
                                  within(y + (ownerHeight - height) / 2, height, area.y, area.h));
            SDL_SetWindowModalFor(FWindow.get(), owner->Handle());
        } else {
            // Centred again, because the centring at creation went by the unscaled size.
            SDL_SetWindowPosition(FWindow.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        MarkAsDialog(FWindow.get(), owner != nullptr);
        // Read now, before the box is shown: a box over a window without the focus must not take
        // the keyboard from elsewhere.
        FTakesFocus = owner == nullptr || (SDL_GetWindowFlags(owner->Handle()) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }
    // Last, because the table holds a bare pointer: a constructor that throws earlier leaves no
    // entry behind.
    FTable[Id()] = this;
}

// Both steps need the SDL window, which the members release only after this body: Id() must still
// give the key the table knows.
TSdlWindow::~TSdlWindow()
{
    if (FAtspi != nullptr)
        FAtspi->RemoveWindow(*this);
    FTable.erase(Id());
}

void TSdlWindow::SetIcon(const TWindowIcon& icon)
{
    // SDL copies the pixels into the window's property; the surface only lends them.
    const std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface(
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.Pixels), icon.Width, icon.Height, 32,
                                           icon.Width * 4, SDL_PIXELFORMAT_ARGB8888),
        SDL_FreeSurface);
    // A failure here costs only the icon; the window is made all the same.
    if (surface)
        SDL_SetWindowIcon(FWindow.get(), surface.get());
}

bool TSdlWindow::ScreenOrigin(int& x, int& y) const
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::string_view(driver) != "x11")
        return false;
    SDL_GetWindowPosition(FWindow.get(), &x, &y);
    return true;
}

void TSdlWindow::OfferTo(TAtspiBridge& bridge)
{
    FAtspi = &bridge;
    // The bridge may start after the window already has the focus, so the present state is passed
    // along; later changes reach it from the backend's focus events.
    bridge.AddWindow(*this, (SDL_GetWindowFlags(FWindow.get()) & SDL_WINDOW_INPUT_FOCUS) != 0);
}

void TSdlWindow::SetCaption(const std::string& caption)
{
    SDL_SetWindowTitle(FWindow.get(), caption.c_str());
}

void TSdlWindow::Show()
{
    SDL_ShowWindow(FWindow.get());
    FNeedsPaint = true;
    // A box the user must answer takes the keyboard from the window it stands over (a window
    // manager would give it; without one, nothing else does).
    if (FTakesFocus) {
        SDL_RaiseWindow(FWindow.get());
        SDL_SetWindowInputFocus(FWindow.get());
    }
}

void TSdlWindow::DiscardPendingInput()
{
    // Pumping first brings input still waiting at the display into SDL's queue, where the flush
    // can reach it. The flushed range runs from key to mouse wheel events; window events and
    // SDL_QUIT lie below it and stay queued.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
}

float TSdlWindow::Scale() const
{
    int units = 0, pixels = 0, unused = 0;
    SDL_GetWindowSize(FWindow.get(), &units, &unused);
    SDL_GetWindowSizeInPixels(FWindow.get(), &pixels, &unused);
    // On X11 at scale 1.5, 600 pixels over 600 units give 1, times 1.5. On Wayland, 800 pixels
    // over 400 units give 2, times 1. A size of zero counts as 1, so the result can be divided by.
    return (units > 0 && pixels > 0 ? static_cast<float>(pixels) / static_cast<float>(units) : 1.0f) * FUnitsPerDip;
}

std::uint32_t TSdlWindow::Id() const
{
    return SDL_GetWindowID(FWindow.get());
}

void TSdlWindow::PaintAndPresent()
{
    // Cleared before painting, so that an Invalidate from within the paint asks for another frame.
    FNeedsPaint = false;
    // Once a renderer has been made, the window stays with it and the surface is not tried again.
    if (!FSdlRenderer) {
        if (SDL_Surface* surface = SDL_GetWindowSurface(FWindow.get())) {
            PaintInto(surface);
            SDL_UpdateWindowSurface(FWindow.get());
            return;
        }
        // Copied now, since a failing SDL_CreateRenderer replaces SDL's error text.
        const std::string surfaceError = SDL_GetError();
        FSdlRenderer.reset(SDL_CreateRenderer(FWindow.get(), -1, 0));
        if (!FSdlRenderer)
            throw EPlatformError("Cannot draw the window: no window surface (" + surfaceError + ") and no renderer ("
                                 + SDL_GetError() + ")");
    }
    PaintIntoTexture();
}

// Paints into `surface`: straight into its pixels where they are X8R8G8B8, else into a target of
// our own that is then converted into the surface's format (16-bit screens and the like).
void TSdlWindow::PaintInto(SDL_Surface* surface)
{
    if (surface->w <= 0 || surface->h <= 0)
        return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        throw EPlatformError(std::string("Cannot draw into the window surface: ") + SDL_GetError());
    // Unlocks on every way out, also when painting throws; it is set up only after the lock has
    // succeeded.
    struct TUnlock {
        SDL_Surface* Surface;
        ~TUnlock()
        {
            if (SDL_MUSTLOCK(Surface))
                SDL_UnlockSurface(Surface);
        }
    } unlock{surface};
    PaintPixels(surface->format->format, surface->pixels, surface->w, surface->h, surface->pitch);
}

void TSdlWindow::PaintIntoTexture()
{
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(FSdlRenderer.get(), &width, &height) != 0 || width <= 0 || height <= 0)
        return;
    // The texture is kept from frame to frame and made anew only when the drawable's size changes.
    if (!FTexture || width != FTextureWidth || height != FTextureHeight) {
        FTexture.reset(SDL_CreateTexture(FSdlRenderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                         width, height));
        if (!FTexture)
            throw EPlatformError(std::string("Cannot make the window's picture: ") + SDL_GetError());
        FTextureWidth = width;
        FTextureHeight = height;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(FTexture.get(), nullptr, &pixels, &pitch) != 0)
        throw EPlatformError(std::string("Cannot draw the window's picture: ") + SDL_GetError());
    PaintPixels(SDL_PIXELFORMAT_RGB888, pixels, width, height, pitch);
    SDL_UnlockTexture(FTexture.get());
    SDL_RenderCopy(FSdlRenderer.get(), FTexture.get(), nullptr, nullptr);
    SDL_RenderPresent(FSdlRenderer.get());
}

void TSdlWindow::PaintPixels(std::uint32_t format, void* pixels, int width, int height, int pitch)
{
    const float scale = Scale();
    // The form is told its size in device-independent pixels: 600 pixels at scale 1.5 are 400.
    const float dipWidth = static_cast<float>(width) / scale;
    const float dipHeight = static_cast<float>(height) / scale;
    // The borrowed memory is addressed as 32-bit pixels, so rows must also be a multiple of 4
    // bytes apart.
    if (format == SDL_PIXELFORMAT_RGB888 && pitch % 4 == 0) {
        FTarget.reset();
        // Lives for this call only, as the memory is the caller's and is unlocked soon after.
        const auto target = FRenderer.CreateRenderTarget(
            TBorrowedPixels{static_cast<std::uint32_t*>(pixels), width, height, pitch}, scale);
        FEvents.Paint(target->Canvas(), dipWidth, dipHeight);
        (void)target->Pixels();  // finishes the drawing before the memory is shown
        return;
    }
    // The scale is compared too: it can change while the pixel size stays the same.
    if (!FTarget || FTarget->Width() != width || FTarget->Height() != height || FTarget->Scale() != scale)
        FTarget = FRenderer.CreateRenderTarget(width, height, scale);
    FEvents.Paint(FTarget->Canvas(), dipWidth, dipHeight);
    // The two pitches are passed separately, as the rows differ in length: a 16-bit surface needs
    // half the bytes a pixel.
    SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, FTarget->Pixels(), FTarget->Pitch(), format, pixels,
                      pitch);
}

} // namespace Fw
