// This filter's side of the descriptor: the one record both exports return.
#ifndef BRISSEL_PLUGIN_DESCRIPTOR_H
#define BRISSEL_PLUGIN_DESCRIPTOR_H

#include "host/descriptor.h"

// The one descriptor both exports return, in writable static storage.
extern FilterDescriptor gFilterDescriptor;

// The exports are the only symbols the library publishes. On Windows the
// module-definition file lists them; on Linux everything else is hidden.
#if defined(_WIN32)
#define BRISSEL_EXPORT
#else
#define BRISSEL_EXPORT __attribute__((visibility("default")))
#endif

#endif  // BRISSEL_PLUGIN_DESCRIPTOR_H
