#pragma once

#include "views/common/cursor_animator_widget.h"

// One benefit chip of the walk-through start: white text on a gradient, lifted while the pointer
// is over it.
class GradientChip : public HoverLiftWidget {
    Q_OBJECT
public:
    explicit GradientChip(const QString &label, QWidget *parent = nullptr);

    const QString label;
    bool hovered() const { return isHovered(); }
};
