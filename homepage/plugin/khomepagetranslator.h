#pragma once

#include <memory>

class QTranslator;

// The plugin's texts in the interface language: homepage_<locale>.qm from the
// plugin's folder, installed while this object lives (from the plugin
// object's creation to the plugin's unload).
class KHomepageTranslator
{
public:
    KHomepageTranslator();
    ~KHomepageTranslator();

private:
    std::unique_ptr<QTranslator> m_translator;
};
