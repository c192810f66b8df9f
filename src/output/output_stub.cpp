// Placeholder until the application file lands.
#include "output/application_file.h"
#include "platform/program_end.h"

ShortText ApplicationBaseName() { return {}; }
std::string ComposeApplicationFile() { return {}; }
void WriteApplicationFile() { EndProgram(0); }
