// The disk-ID choice of a whole-disk clone on the confirmation screen: a
// radio group "Kennungen der Kopie" of two rows in card style, "the copy replaces the source" (IDs
// kept) and "the copy stays attached too" (new IDs). Reachable by Tab; the arrow keys move the
// choice between the rows, Space or Enter picks the focused one.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace velmora {

// The two row texts.
QString disk_id_choice_text(bool new_ids);

// Both rows in one widget in `parent` (not placed); a pick runs `on_pick`
// with the row's choice. The rows are named "ids_keep" and "ids_new". A
// `new_ids_note` stands in the new-IDs row under its text, in the warning
// colour ("new_ids_note"), and is read out with the row.
QWidget* disk_id_choice(QWidget* parent, bool new_ids, std::function<void(bool)> on_pick,
                        const QString& new_ids_note = {});

// Draws the rows with `new_ids` as the chosen one (border and dot), and
// tells screen readers which radio row is checked.
void show_disk_id_choice(QWidget* choice, bool new_ids);

}  // namespace velmora
