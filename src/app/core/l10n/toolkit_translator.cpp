/*
 * Builds a translator for Qt's own interface texts in one language and can keep one installed
 * during start-up. A lookup goes first through a fixed table whose entries fetch their wording
 * from the app's catalogue, then to Qt's translation file if one was loaded, and ends in a null
 * string when neither has the text. The start-up translator lives in a single static slot that the
 * install and remove functions share; installing clears the slot first, so repeated calls leave at
 * most one translator there.
 */
#include "core/l10n/toolkit_translator.h"

#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <array>

namespace {

// The slot is returned by reference so that callers can fill and reset it in place. It is empty
// before the first install, after a removal and after an install for a language without a
// catalogue.
std::unique_ptr<QTranslator> &startupTranslator()
{
    // Owns the translator for as long as it is installed, because QCoreApplication keeps only the
    // bare pointer and never deletes it.
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// A Qt text the catalogue gives, by Qt's translation context and English source text. Qt puts
// the file name in place of "%1" after translating.
struct CatalogueText
{
    // Context and source must equal Qt's strings byte for byte, including "&" and line breaks:
    // "&Open" and "Open" are separate keys, and a key that differs in one character is simply
    // never hit.
    const char *context;
    const char *source;
    // A function rather than a finished string, since the table is built once for all languages
    // and the catalogue is known only at lookup. The lambdas capture nothing, which lets them
    // convert to this plain pointer.
    QString (*text)(const AppLocalizations &);
};

// Handed to catalogue messages in place of a file name, so the placeholder comes out in the
// translated sentence where the name belongs and Qt can still fill it in.
const QString kArgument = QStringLiteral("%1");

// The texts of Qt's own file dialog (its tool buttons with their hints, the places, the context
// menu, its boxes), of the file system's columns and kinds shown in it, and of the standard
// buttons it and its boxes show.
const std::array kCatalogueTexts{
    CatalogueText{"QFileDialog", "Back", [](const AppLocalizations &l) { return l.fileDialogBack(); }},
    CatalogueText{"QFileDialog", "Go back", [](const AppLocalizations &l) { return l.fileDialogBack(); }},
    CatalogueText{"QFileDialog", "Forward", [](const AppLocalizations &l) { return l.fileDialogForward(); }},
    CatalogueText{"QFileDialog", "Go forward", [](const AppLocalizations &l) { return l.fileDialogForward(); }},
    CatalogueText{"QFileDialog", "Parent Directory",
                  [](const AppLocalizations &l) { return l.fileDialogParentFolder(); }},
    CatalogueText{"QFileDialog", "Go to the parent directory",
                  [](const AppLocalizations &l) { return l.fileDialogParentFolder(); }},
    CatalogueText{"QFileDialog", "Create New Folder",
                  [](const AppLocalizations &l) { return l.fileDialogCreateFolder(); }},
    CatalogueText{"QFileDialog", "Create a New Folder",
                  [](const AppLocalizations &l) { return l.fileDialogCreateFolder(); }},
    CatalogueText{"QFileDialog", "&New Folder", [](const AppLocalizations &l) { return l.fileDialogCreateFolder(); }},
    CatalogueText{"QFileDialog", "New Folder", [](const AppLocalizations &l) { return l.fileDialogNewFolderName(); }},
    CatalogueText{"QFileDialog", "List View", [](const AppLocalizations &l) { return l.fileDialogListView(); }},
    CatalogueText{"QFileDialog", "Change to list view mode",
                  [](const AppLocalizations &l) { return l.fileDialogListView(); }},
    CatalogueText{"QFileDialog", "Detail View", [](const AppLocalizations &l) { return l.fileDialogDetailView(); }},
    CatalogueText{"QFileDialog", "Change to detail view mode",
                  [](const AppLocalizations &l) { return l.fileDialogDetailView(); }},
    CatalogueText{"QFileDialog", "Sidebar", [](const AppLocalizations &l) { return l.fileDialogPlaces(); }},
    CatalogueText{"QFileDialog", "List of places and bookmarks",
                  [](const AppLocalizations &l) { return l.fileDialogPlaces(); }},
    CatalogueText{"QFileDialog", "Files", [](const AppLocalizations &l) { return l.fileDialogFiles(); }},
    CatalogueText{"QFileDialog", "Recent Places", [](const AppLocalizations &l) { return l.fileDialogRecentPlaces(); }},
    CatalogueText{"QFileDialog", "Look in:", [](const AppLocalizations &l) { return l.fileDialogLookIn(); }},
    CatalogueText{"QFileDialog", "File &name:", [](const AppLocalizations &l) { return l.fileDialogFileName(); }},
    CatalogueText{"QFileDialog", "File name:", [](const AppLocalizations &l) { return l.fileDialogFileName(); }},
    CatalogueText{"QFileDialog", "Files of type:", [](const AppLocalizations &l) { return l.fileDialogFileType(); }},
    CatalogueText{"QFileDialog", "&Open", [](const AppLocalizations &l) { return l.fileDialogOpen(); }},
    CatalogueText{"QFileDialog", "Open", [](const AppLocalizations &l) { return l.fileDialogOpen(); }},
    CatalogueText{"QFileDialog", "&Save", [](const AppLocalizations &l) { return l.fileDialogSave(); }},
    CatalogueText{"QFileDialog", "Save As", [](const AppLocalizations &l) { return l.fileDialogSave(); }},
    CatalogueText{"QFileDialog", "Show &hidden files",
                  [](const AppLocalizations &l) { return l.fileDialogShowHidden(); }},
    CatalogueText{"QFileDialog", "&Rename", [](const AppLocalizations &l) { return l.fileDialogRename(); }},
    CatalogueText{"QFileDialog", "&Delete", [](const AppLocalizations &l) { return l.commonDelete(); }},
    CatalogueText{"QFileDialog", "All Files (*)", [](const AppLocalizations &l) { return l.fileDialogFilterAll(); }},
    CatalogueText{"QFileDialog", "All files (*)", [](const AppLocalizations &l) { return l.fileDialogFilterAll(); }},
    CatalogueText{"QFileDialog", "%1 already exists.\nDo you want to replace it?",
                  [](const AppLocalizations &l) { return l.fileDialogReplaceConfirm(kArgument); }},
    CatalogueText{"QFileDialog", "Are you sure you want to delete '%1'?",
                  [](const AppLocalizations &l) { return l.fileDialogDeleteConfirm(kArgument); }},
    CatalogueText{"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
                  [](const AppLocalizations &l) { return l.fileDialogFileNotFound(kArgument); }},
    CatalogueText{"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
                  [](const AppLocalizations &l) { return l.fileDialogFolderNotFound(kArgument); }},
    CatalogueText{"QFileSystemModel", "Name", [](const AppLocalizations &l) { return l.fileDialogColumnName(); }},
    CatalogueText{"QFileSystemModel", "Size", [](const AppLocalizations &l) { return l.fileDialogColumnSize(); }},
    CatalogueText{"QFileSystemModel", "Type", [](const AppLocalizations &l) { return l.fileDialogColumnType(); }},
    CatalogueText{"QFileSystemModel", "Date Modified",
                  [](const AppLocalizations &l) { return l.fileDialogColumnModified(); }},
    CatalogueText{"QFileSystemModel", "Computer", [](const AppLocalizations &l) { return l.fileDialogComputer(); }},
    CatalogueText{"QFileSystemModel", "My Computer", [](const AppLocalizations &l) { return l.fileDialogComputer(); }},
    CatalogueText{"QAbstractFileIconProvider", "Folder",
                  [](const AppLocalizations &l) { return l.fileDialogKindFolder(); }},
    CatalogueText{"QAbstractFileIconProvider", "Drive",
                  [](const AppLocalizations &l) { return l.fileDialogKindDrive(); }},
    CatalogueText{"QAbstractFileIconProvider", "Shortcut",
                  [](const AppLocalizations &l) { return l.fileDialogKindShortcut(); }},
    CatalogueText{"QAbstractFileIconProvider", "Unknown",
                  [](const AppLocalizations &l) { return l.fileDialogKindUnknown(); }},
    CatalogueText{"QPlatformTheme", "&Open", [](const AppLocalizations &l) { return l.fileDialogOpen(); }},
    CatalogueText{"QPlatformTheme", "Open", [](const AppLocalizations &l) { return l.fileDialogOpen(); }},
    CatalogueText{"QPlatformTheme", "&Save", [](const AppLocalizations &l) { return l.fileDialogSave(); }},
    CatalogueText{"QPlatformTheme", "Save", [](const AppLocalizations &l) { return l.fileDialogSave(); }},
    CatalogueText{"QPlatformTheme", "Cancel", [](const AppLocalizations &l) { return l.commonCancel(); }},
    CatalogueText{"QPlatformTheme", "&Cancel", [](const AppLocalizations &l) { return l.commonCancel(); }},
    CatalogueText{"QPlatformTheme", "Close", [](const AppLocalizations &l) { return l.commonClose(); }},
    CatalogueText{"QPlatformTheme", "&Close", [](const AppLocalizations &l) { return l.commonClose(); }},
    CatalogueText{"QPlatformTheme", "&Yes", [](const AppLocalizations &l) { return l.fileDialogYes(); }},
    CatalogueText{"QPlatformTheme", "&No", [](const AppLocalizations &l) { return l.fileDialogNo(); }},
};

// The catalogue's texts first, then those of Qt's translation of the language, if any.
class ToolkitTranslator : public QTranslator
{
public:
    // The catalogue must not be null, as translate() dereferences it unchecked;
    // loadToolkitTranslator() returns before this point without one. The Qt translator may be
    // null, which means the catalogue is the only source.
    ToolkitTranslator(std::shared_ptr<const AppLocalizations> catalogue, std::unique_ptr<QTranslator> qt)
        : m_catalogue(std::move(catalogue)), m_qt(std::move(qt))
    {
    }

    // Qt calls this for each text it looks up while the translator is installed. The table is
    // searched linearly, and its entries ignore the disambiguation and the plural number; both
    // matter only for texts passed on to Qt's translation.
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        // With either pointer null no table entry can match, so the search is skipped and the call
        // goes straight on to Qt's translation.
        if (context && sourceText) {
            for (const CatalogueText &text : kCatalogueTexts) {
                // Both parts have to match, because the same source stands under several contexts:
                // "Open" is listed for QFileDialog and for QPlatformTheme, and a context outside
                // the table is left to Qt's translation.
                if (qstrcmp(text.context, context) == 0 && qstrcmp(text.source, sourceText) == 0)
                    return text.text(*m_catalogue);
            }
        }
        // A null string tells QCoreApplication that this translator has no answer; it then asks
        // the other installed ones and finally shows the English source.
        return m_qt ? m_qt->translate(context, sourceText, disambiguation, n) : QString();
    }

    // The base class judges by the file data it has loaded itself, and this object loads none.
    // Without the override it would count as empty, and Qt would send no LanguageChange event on
    // installing it, leaving widgets already shown in their old language.
    bool isEmpty() const override { return false; }

private:
    // Shared ownership keeps the catalogue alive for as long as lookups can arrive.
    std::shared_ptr<const AppLocalizations> m_catalogue;
    // Consulted only through translate() above and never installed on its own, so the table keeps
    // precedence over it.
    std::unique_ptr<QTranslator> m_qt;
};

} // namespace

// The caller owns the result and must keep it alive while it is installed. Null comes back only
// when the language has no catalogue; a missing Qt translation still gives a working translator.
std::unique_ptr<QTranslator> loadToolkitTranslator(const QString &language)
{
    const std::shared_ptr<const AppLocalizations> catalogue = lookupAppLocalizations(language);
    if (!catalogue)
        return nullptr;
    std::unique_ptr<QTranslator> qt;
    // Portuguese leaves the pointer null on purpose: loading for "pt" could pick up Qt's Brazilian
    // file, and its words would then mix with the catalogue's.
    if (language != QLatin1String("pt")) {
        qt = std::make_unique<QTranslator>();
        // For "de" this finds qtbase_de.qm in Qt's translations directory; load() tries more
        // specific names first and falls back to shorter ones.
        if (!qt->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            qt.reset();
    }
    return std::make_unique<ToolkitTranslator>(catalogue, std::move(qt));
}

// Needs an existing QCoreApplication, since Qt refuses to install a translator without one.
void installStartupToolkitTranslator(const QString &language)
{
    // Must come before the assignment below, which would otherwise destroy a translator that the
    // application still points to. It also means that a language without a catalogue leaves none
    // installed.
    removeStartupToolkitTranslator();
    startupTranslator() = loadToolkitTranslator(language);
    if (startupTranslator())
        QCoreApplication::installTranslator(startupTranslator().get());
}

// Does nothing when the slot is empty, so it can be called repeatedly and before any install.
void removeStartupToolkitTranslator()
{
    if (!startupTranslator())
        return;
    // Unregistering comes before the reset, while the pointer is still valid; Qt also sends
    // LanguageChange here, and texts looked up in response must no longer reach this object.
    QCoreApplication::removeTranslator(startupTranslator().get());
    startupTranslator().reset();
}
