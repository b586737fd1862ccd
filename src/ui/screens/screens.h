// The window shell and the nine wizard screens. Each screen is built by one
// function into app.stage, which App::_render has just emptied; a screen
// records the widgets that later operations need in the App's fields.
#pragma once

#include <string>

namespace velmora {

class App;

// Top bar (logo, product name, donate button) and the stage below it; ends
// with app._render(). Called once, from App's construction.
void build_shell(App& app);

// The screens, one file each.
void render_start(App& app);         // start_screen.cpp
void render_select(App& app);        // clone selection
void render_confirm(App& app);       // clone confirmation
void render_running(App& app);       // clone progress
void render_done(App& app);          // clone result
void render_wipe_select(App& app);   // wipe selection
void render_wipe_confirm(App& app);  // wipe confirmation
void render_wipe_running(App& app);  // wipe progress
void render_wipe_done(App& app);     // wipe result

// Wipe selection: restyles the method cards after _pick_wipe_method.
void refresh_method_cards(App& app);

}  // namespace velmora
