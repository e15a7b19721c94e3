/*
 * ToupTek camera library, Starshootg build (libstarshootg.so): the interface this program
 * calls. The functions carry the prefix Starshootg_; see toup_api.inc.
 */
#ifndef KVX_SDK_STARSHOOTG_H
#define KVX_SDK_STARSHOOTG_H

#define TOUP_NAME Starshootg
#define TOUP_UPPER STARSHOOTG
#define TOUP_MAX_DEVICES 128
#define TOUP_EXPORT __attribute__((visibility("default")))
#include "toup_api.inc"
#undef TOUP_NAME
#undef TOUP_UPPER
#undef TOUP_MAX_DEVICES
#undef TOUP_EXPORT

#endif
