#pragma once

// What a spoken command asks of the capture flow.
enum class VoiceCommand { done, reviewInvoice, removeLastItem, startOver, skipCustomer, changeItem };
