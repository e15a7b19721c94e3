/*
 * ToupTek camera library, Altaircam build (libaltaircam.so): the interface this program
 * calls. The functions carry the prefix Altaircam_; see toup_api.inc.
 */
#ifndef KVX_SDK_ALTAIRCAM_H
#define KVX_SDK_ALTAIRCAM_H

#define TOUP_NAME Altaircam
#define TOUP_UPPER ALTAIRCAM
#define TOUP_MAX_DEVICES 128
#define TOUP_EXPORT __attribute__((visibility("default")))
#include "toup_api.inc"
#undef TOUP_NAME
#undef TOUP_UPPER
#undef TOUP_MAX_DEVICES
#undef TOUP_EXPORT

#endif
