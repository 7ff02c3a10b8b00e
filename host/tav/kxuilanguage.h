#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

class QStringList;
class QTranslator;

// Puts the interface language into effect for the application: the default
// locale, the shell's texts and Qt's own (standard buttons and dialogs), and
// for Chinese and Japanese a face with that language's glyph forms.
class KxUiLanguage
{
public:
    explicit KxUiLanguage(int languageId);
    // Removes the translators again.
    ~KxUiLanguage();

    // Faces with the language's own forms of the characters Chinese and
    // Japanese share, best first; empty for other languages.
    static QStringList cjkFamilies(int languageId);

private:
    Q_DISABLE_COPY(KxUiLanguage)
    std::vector<std::unique_ptr<QTranslator>> m_translators;
};
