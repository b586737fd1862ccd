// The clone selection screen's operations besides render_select: refilling
// both tiles from the inventory snapshot, the "Weiter →" state and the
// colours of the mode toggle. The drive picker calls the first two after a
// pick on a clone tile.
#pragma once

namespace velmora {

class App;

// Rebuilds _src_map and _dst_map for the current mode, fills src_tile and
// dst_tile from them, then calls update_continue_state.
void fill_tiles(App& app);

// "Weiter →" is enabled exactly when src and dst are set and their display
// texts differ.
void update_continue_state(App& app);

// The active mode's button indigo with white text, the other transparent
// with SUBTEXT.
void style_mode_toggle(App& app);

}  // namespace velmora
