// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/painter.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/window/renderer_painter.h"
#include "platform/window/surface_painter.h"

namespace {

constexpr unsigned GlRendererString = 0x1F01;  // GL_RENDERER
// Mesa's OpenGL drawn on the CPU, by the names it gives itself.
constexpr std::string_view SoftwareGl[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};
// Where graphics devices show up: DRM's nodes, and NVIDIA's own driver without them.
constexpr char DriDirectory[] = "/dev/dri";
constexpr char NvidiaControl[] = "/dev/nvidiactl";

bool Contains(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         }) != text.end();
}

}  // namespace

WindowDrawing ChooseDrawing(bool rendererAskedFor, bool graphicsDevice, bool rendererAccelerated,
                            std::string_view rendererName, std::string_view glRenderer) {
  if (rendererAskedFor) return WindowDrawing::Gpu;
  if (!graphicsDevice || !rendererAccelerated || rendererName.empty()) return WindowDrawing::Cpu;
  for (std::string_view software : SoftwareGl) {
    if (Contains(glRenderer, software)) return WindowDrawing::Cpu;
  }
  return WindowDrawing::Gpu;
}

bool HasGraphicsDevice() {
  if (access(NvidiaControl, F_OK) == 0) return true;
  DIR* dri = opendir(DriDirectory);
  if (!dri) return false;
  bool any = false;
  while (const dirent* entry = readdir(dri)) {
    if (entry->d_name[0] != '.') {
      any = true;
      break;
    }
  }
  closedir(dri);
  return any;
}

std::string GlRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).rfind("opengl", 0))
    return "";
  // The renderer's context is the current one once it is made.
  if (!SDL_GL_GetCurrentContext()) return "";
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(GlRendererString) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

std::unique_ptr<WindowPainter> OpenPainter(SDL_Window* window, WindowDrawing& drawing) {
#ifdef __EMSCRIPTEN__
  // A page's canvas holds the frame pixel for pixel and the page scales it: the window's
  // own surface is all it needs (the page's SDL has no renderer at all).
  drawing = WindowDrawing::Cpu;
#endif
  // The renderer where a graphics card draws; the CPU where OpenGL would be drawn in
  // software, or there is no graphics device at all (then Mesa is not even loaded).
  const bool askedFor = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  const bool device = HasGraphicsDevice();
  if (drawing == WindowDrawing::Automatic && !askedFor && !device) drawing = WindowDrawing::Cpu;
  std::unique_ptr<RendererPainter> gpu;
  if (drawing != WindowDrawing::Cpu) gpu = std::make_unique<RendererPainter>(window);
  if (drawing == WindowDrawing::Automatic) {
    SDL_Renderer* renderer = gpu->Renderer();
    SDL_RendererInfo info{};
    if (renderer) SDL_GetRendererInfo(renderer, &info);
    drawing = ChooseDrawing(askedFor, device, info.flags & SDL_RENDERER_ACCELERATED,
                            renderer ? info.name : "", renderer ? GlRendererName(renderer) : "");
  }
  if (drawing == WindowDrawing::Cpu) {
    // A window with a renderer has no surface of its own to draw on.
    gpu.reset();
    auto cpu = std::make_unique<SurfacePainter>(window, FrameWidth, FrameHeight);
    if (cpu->Open()) return cpu;
    // No surface to draw on (some drivers have none): the renderer after all.
    drawing = WindowDrawing::Gpu;
    gpu = std::make_unique<RendererPainter>(window);
  }
  if (!gpu->Open()) return nullptr;
  return gpu;
}
