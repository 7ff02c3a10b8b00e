#pragma once

class KCommandFactoryItemBase;

// Registers the three homepage command factory items while the plugin is loaded.
class KHomepageCommands
{
public:
    KHomepageCommands();
    ~KHomepageCommands();

private:
    KCommandFactoryItemBase* m_items[3];
};
