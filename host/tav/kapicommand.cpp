/*
 * Passes both objects to KCommand, which makes host the command's parent.
 */
#include "tav/kapicommand.h"

KApiCommand::KApiCommand(QObject* host, QObject* second) : KCommand(host, second) {}

KApiCommand::~KApiCommand() = default;
