#pragma once

class QScrollArea;
class QWidget;

// A frameless area scrolling down only, through which the colour of what lies under it shows.
// The caller gives it its content.
QScrollArea *clearScrollArea(QWidget *parent);
