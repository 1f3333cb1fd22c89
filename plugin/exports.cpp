// The library's two exports. On Windows each is published under its plain
// name and, through the module-definition file, under the same name followed
// by "@0". ELF reads "@" in a symbol name as a version tag, so the Linux build
// publishes the plain names and its loader strips the decoration.
#include "plugin/descriptor.h"

extern "C" {

BRISSEL_EXPORT FilterDescriptor* BRISSEL_CALL GetFilterTable() {
  return &gFilterDescriptor;
}

// Offering this export tells the host the filter also takes YUY2 frames; the
// pixel form of each frame is told by its record, so the descriptor is shared.
BRISSEL_EXPORT FilterDescriptor* BRISSEL_CALL GetFilterTableYUY2() {
  return &gFilterDescriptor;
}

}  // extern "C"
