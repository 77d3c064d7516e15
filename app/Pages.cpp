// The pages and frame commands linked into the program. Each page file registers itself by
// name; naming it here keeps the linker from dropping it out of the static library.
#include "ui/ChildPage.h"

ZK_USE_PAGE(P2Form)
ZK_USE_PAGE(P3Form)
ZK_USE_PAGE(P4Form)
ZK_USE_FRAME_COMMAND(Options)
ZK_USE_FRAME_COMMAND(QuickList)
ZK_USE_FRAME_COMMAND(FileSelect)
