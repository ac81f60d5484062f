// Built without the font libraries: there are no rendered pages.
#include "cli/rendering.h"

namespace flipwise {

Opened<Rendering> open_rendering(const RenderingSetup&) {
  return {nullptr,
          "-mpdf is not built in: this flipwise was built without fontconfig, FreeType, HarfBuzz "
          "and FriBidi"};
}

}  // namespace flipwise
