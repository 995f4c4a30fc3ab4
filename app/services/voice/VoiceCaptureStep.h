#pragma once

// Where voice capture stands: naming the customer (or picking one offered), naming an item (or
// picking one offered), or saying the quantity of the item just chosen.
enum class VoiceCaptureStep { customer, confirmCustomer, item, confirmItem, quantity };
