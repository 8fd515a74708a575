#pragma once

class QTableWidget;

// The ten frame columns with their headers and widths, and the settings that the panel's
// frame table and the record window's table share.
void setUpFrameTable(QTableWidget* table);
