/*
 * ToupTek camera library, Toupcam build (libtoupcam.so): the interface this program
 * calls. The functions carry the prefix Toupcam_; see toup_api.inc.
 */
#ifndef KVX_SDK_TOUPCAM_H
#define KVX_SDK_TOUPCAM_H

#define TOUP_NAME Toupcam
#define TOUP_UPPER TOUPCAM
#define TOUP_MAX_DEVICES 16
#define TOUP_EXPORT __attribute__((visibility("default")))
#include "toup_api.inc"
#undef TOUP_NAME
#undef TOUP_UPPER
#undef TOUP_MAX_DEVICES
#undef TOUP_EXPORT

#endif
