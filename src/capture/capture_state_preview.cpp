/*
 * Puts the preview and display choices, the render thread's request flags and the dragged
 * rectangle back to the values a newly constructed state has.
 */
#include "capture/capture_state.h"

// Start values of the preview and display fields. The colours of the
// saturation markers and the reticle come from the capture settings and are
// kept.
void Capture_State::Reset_Preview_Fields() {
    // The values from here on repeat the fields' initialisers in the header, so change both
    // together or a reset state will differ from a new one.
    software_controls_active.exchange(false);
    software_controls_saved.exchange(false);
    software_gain.exchange(1.0f);
    software_gamma.exchange(10);
    software_contrast.exchange(256);
    software_brightness.exchange(256);
    wb_brightness_correction.exchange(true);
    display_transform.exchange(1);
    transform_coefficient.exchange(0.1);
    asinh_stretch.exchange(1.0);
    asinh_black_point.exchange(0.2);
    brightness_16.exchange(1);
    display_quality.exchange(1);
    // Clearing the request flags drops requests raised before the reset that the render thread has
    // not acted on yet.
    display_changed.exchange(false);
    view_changed.exchange(false);
    refresh_preview.exchange(false);
    markers_changed.exchange(false);
    equalise_preview.exchange(false);
    negative_preview.exchange(false);
    saturation_markers.exchange(0);
    saturation_threshold.exchange(0);
    show_reticle.exchange(false);
    reticle_type.exchange(5);
    reticle_offset.x.exchange(1.0f);
    reticle_offset.y.exchange(1.0f);
    display_scale.exchange(1.0);
    content_scale.exchange(1.0);
    pan_offset.x.exchange(0.0f);
    pan_offset.y.exchange(0.0f);
    pan_changed.exchange(false);
    image_exceeds_view.exchange(false);
    // Atomics cannot be copied, so the list holds their addresses and the loop writes through
    // them.
    for (std::atomic<std::int32_t>* f : {&roi_drag_rect.start_x, &roi_drag_rect.start_y,
                                         &roi_drag_rect.end_x, &roi_drag_rect.end_y,
                                         &roi_size.width, &roi_size.height})
        f->exchange(0);
    roi_drawing.exchange(false);
}
