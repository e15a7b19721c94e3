/*
 * Turns a format number into a newly built writer, passing each constructor just the request
 * fields it takes, and tells which numbers stand for formats saved as one file per frame.
 * Save_Handler builds its writer here when a capture opens and asks Is_Image_Format before it
 * makes a separate folder for a run. Both functions test the same bare numbers, so a new format
 * has to be considered in each.
 */
#include "output/output_formats.h"

#include "output/avi_processor.h"
#include "output/bmp_processor.h"
#include "output/png_processor.h"
#include "output/ser_processor.h"
#include "output/tiff_processor.h"

namespace Korvinex {

std::unique_ptr<Output_Engine> Make_Writer(int32_t output_format, const Writer_Request& r) {
    switch (output_format) {
        case 0:
        case 1:
            // Both AVI numbers build the same class; only the flag differs, true for 1.
            return std::make_unique<AVI_Processor>(r.settings, r.width, r.height, r.expected_frames, r.planes,
                                                   output_format == 1, r.error_text);
        case 2: return std::make_unique<BMP_Processor>(r.settings, r.width, r.height, r.planes, r.error_text);
        case 3:
            return std::make_unique<SER_Processor>(r.settings, r.width, r.height, r.ser_colour_id, r.bits_per_sample,
                                                   r.error_text);
        case 4:
            return std::make_unique<TIFF_Processor>(r.settings, r.state, r.width, r.height, r.bits_per_sample,
                                                    r.planes, r.error_text);
        case 5:
            return std::make_unique<FITS_Processor>(r.settings, r.state, r.control_ranges, r.width, r.height,
                                                    r.planes, r.bits_per_sample, r.error_text);
        case 6:
            return std::make_unique<PNG_Processor>(r.settings, r.width, r.height, r.bits_per_sample, r.planes,
                                                   r.error_text);
        // Save_Handler turns this null into its message about an invalid output format.
        default: return nullptr;
    }
}

bool Is_Image_Format(int32_t output_format) {
    return output_format == 2 || output_format == 4 || output_format == 5 || output_format == 6;
}

}  // namespace Korvinex
