/*
 * ToupTek camera library, Nncam build (libnncam.so): the interface this program
 * calls. The functions carry the prefix Nncam_; see toup_api.inc.
 */
#ifndef KVX_SDK_NNCAM_H
#define KVX_SDK_NNCAM_H

#define TOUP_NAME Nncam
#define TOUP_UPPER NNCAM
#define TOUP_MAX_DEVICES 16
#define TOUP_EXPORT __attribute__((visibility("default")))
#include "toup_api.inc"
#undef TOUP_NAME
#undef TOUP_UPPER
#undef TOUP_MAX_DEVICES
#undef TOUP_EXPORT

#endif
