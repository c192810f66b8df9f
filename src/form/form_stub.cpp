// Placeholder until the form page and editors land; replaced by the form work.
#include "form/form_page.h"
#include "input/editors.h"

void RunForm() {}
void RunSection() {}
void DrawForm() {}
void SelectFieldAtMouse() {}
void ShowFieldValue(const ShortText&, uint8_t) {}
uint8_t EditField(ShortText&, std::string_view, uint8_t, bool, std::string_view) { return 27; }
uint8_t EditShortField(ShortText&, std::string_view, uint8_t, bool) { return 27; }
uint8_t EditYesNo(ShortText&) { return 27; }
uint8_t EditFreeLine(ShortText&, std::string_view, uint8_t&) { return 73; }
