#pragma once

class QFileDialog;

// Qt's own file dialog drawn with the application's glyphs: its tool buttons and the pictures of
// its places, folders and files, in place of the style's stock pictures.
void useApplicationIcons(QFileDialog *dialog);
