#pragma once

// Inside the stand-in engine: the application's side of the named channels.
#include "ChannelValue.h"
#include "engine/WindowsEmbedding.h"

#include <functional>
#include <string>

// Called with the answer's bytes (none: nobody serves the channel).
using AnswerCallback = std::function<void(ZentuViewController *controller, const ChannelBytes &answer)>;

// Sends a message on `channel` to the host's handler; delivered through the message loop, never
// inside this call. Answers the call's number.
int SendToHost(ZentuViewController *controller, const std::string &channel, ChannelBytes message,
               AnswerCallback onAnswer);
