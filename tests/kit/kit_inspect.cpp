// SPDX-License-Identifier: GPL-2.0-or-later
// Where the kit's music is and how it is rendered, read from the kit's own record.
#include <cmath>

#include "kit_seam.h"
#include "sound/kit_state.h"

namespace {

// Brings the module to where the silent device's clock says it is: nothing renders it.
void FollowSilentClock(ModuleHandle module) {
  if (!Kit.silent || module != Kit.playing) return;
  const double duration = openmpt_module_get_duration_seconds(module->module);
  const double at = duration > 0 ? std::fmod(KitSilentSeconds(), duration) : 0;
  openmpt_module_set_position_seconds(module->module, at);
}

}  // namespace

int KitModuleOrder(ModuleHandle module) {
  if (!KitOwnsModule(module)) return -1;
  FollowSilentClock(module);
  return UnderAudioLock([&] { return openmpt_module_get_current_order(module->module); });
}

double KitModuleSeconds(ModuleHandle module) {
  if (!KitOwnsModule(module)) return 0;
  FollowSilentClock(module);
  return UnderAudioLock([&] { return openmpt_module_get_position_seconds(module->module); });
}

double KitModuleDuration(ModuleHandle module) {
  if (!KitOwnsModule(module)) return 0;
  // libopenmpt works the subsongs out on first use, touching the module the mixer reads.
  return UnderAudioLock([&] { return openmpt_module_get_duration_seconds(module->module); });
}

int KitSetInterpolation(ModuleHandle module, int taps) {
  if (!KitOwnsModule(module)) return SoundInvalidArguments;
  const int set = UnderAudioLock([&] {
    return openmpt_module_set_render_param(module->module,
                                           OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, taps);
  });
  return set == 1 ? 0 : SoundInvalidArguments;
}

AudioFormat KitOutputFormat() {
  return Kit.format;
}
