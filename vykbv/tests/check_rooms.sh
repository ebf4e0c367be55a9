#!/bin/sh
# Fails when a lower room of the program includes a window of the rooms above it: the program core
# and the output targets reach the main window and the properties dialog only through the
# interfaces they register (core/MainWindowHost.h, core/ReportDialogView.h).
set -u
root="$1"
found=$(grep -rnE '#include "vykbv/(mainwindow/(FrmSelectQry|frm[A-Za-z]*)|properties/frmTabProp)\.h"' \
    "$root/vykbv/core" "$root/vykbv/output" --include='*.cpp' --include='*.h' | grep -v '/tests/')
if [ -n "$found" ]; then
    echo "a lower room includes a window above it:"
    echo "$found"
    exit 1
fi
echo "the rooms' arrows point down"
