// The three-column row of two drive cards, and natural card heights.
#include "ui/screens/clone_pair_row.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>
#include <algorithm>

#include "ui/kit/shadow_container.h"
#include "ui/screens/clone_look.h"

namespace velmora {

int natural_height(QWidget* card) {
    if (auto* c = dynamic_cast<ShadowContainer*>(card); c != nullptr && c->inset != nullptr) {
        return c->card->sizeHint().height() + 2 * c->stretch_shadow.pad;
    }
    return card->sizeHint().height();
}

void fit_height(QWidget* card) {
    card->setFixedHeight(natural_height(card));
}

QGridLayout* pair_row(QWidget* left, QWidget* middle, int middle_h, QWidget* right) {
    // Long drive names are cut, so both cards keep half the row each.
    for (QWidget* card : {left, right}) {
        for (QLabel* label : card->findChildren<QLabel*>()) elide_label(label);
    }
    const int h =
        std::max({natural_height(left), middle->sizeHint().height(), natural_height(right)});
    left->setFixedHeight(h);
    right->setFixedHeight(h);
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    auto* cell = new QHBoxLayout();
    cell->setContentsMargins(middle_h, 0, middle_h, 0);
    cell->addWidget(middle, 0, Qt::AlignCenter);
    grid->addWidget(left, 0, 0);
    grid->addLayout(cell, 0, 1, Qt::AlignCenter);
    grid->addWidget(right, 0, 2);
    return grid;
}

}  // namespace velmora
