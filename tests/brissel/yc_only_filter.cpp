// The filter offered to hosts for YC frames only: the descriptor export
// without its YUY2 twin.
#include "plugin/descriptor.h"

extern "C" BRISSEL_EXPORT FilterDescriptor* BRISSEL_CALL GetFilterTable() {
  return &gFilterDescriptor;
}
