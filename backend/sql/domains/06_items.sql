-- Items, stock batches and stock adjustments.

-- Every change of stock goes through these three functions, whoever calls them (manual
-- adjustments here; sales, purchases and their reversals in later subsystems). They run with
-- their owner's rights and are not callable by clients; the caller has checked who asks.
--
-- Locking: the item row first (FOR UPDATE), then its open batches in ascending id. Two changes
-- of one item thus run one after another, and the second sees what the first left. A caller
-- that changes several items locks them in ascending item id, so that two such callers never
-- wait for each other in a circle.

-- The item functions the application calls over the REST interface. Each runs with its owner's
-- rights and checks the caller itself: reads need an active membership of the business, writes
-- the permission key "add_item" (the owner and "full_control" members hold every key).

-- Reads of the catalogue that need more than a table query: paged search, low stock and the
-- stock report's figures. Members of the business only.

-- An item's own fields hold whatever a client sends: texts are trimmed, the name is required,
-- amounts are never negative, the pricing mode is one of two, and a tax template must be one of
-- the business's own.
CREATE OR REPLACE FUNCTION public.items_check() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  NEW.name := btrim(coalesce(NEW.name, ''));
  NEW.sku := btrim(coalesce(NEW.sku, ''));
  NEW.barcode_value := btrim(coalesce(NEW.barcode_value, ''));
  NEW.category := btrim(coalesce(NEW.category, ''));
  NEW.hsn_code := btrim(coalesce(NEW.hsn_code, ''));
  NEW.unit_of_measure := coalesce(nullif(btrim(coalesce(NEW.unit_of_measure, '')), ''), 'Piece');
  NEW.notes := coalesce(NEW.notes, '');
  NEW.image_url := nullif(btrim(coalesce(NEW.image_url, '')), '');
  NEW.pricing_mode := coalesce(nullif(btrim(coalesce(NEW.pricing_mode, '')), ''), 'inclusive');
  NEW.purchase_price := coalesce(NEW.purchase_price, 0);
  NEW.sell_price := coalesce(NEW.sell_price, 0);
  NEW.low_stock_alert := coalesce(NEW.low_stock_alert, 0);
  NEW.is_archived := coalesce(NEW.is_archived, false);

  IF NEW.name = '' THEN
    RAISE EXCEPTION 'Item name is required' USING ERRCODE = '22023';
  END IF;
  IF char_length(NEW.name) > 200 THEN
    RAISE EXCEPTION 'Item name is too long (at most 200 characters)' USING ERRCODE = '22023';
  END IF;
  IF greatest(char_length(NEW.sku), char_length(NEW.barcode_value), char_length(NEW.category),
              char_length(NEW.hsn_code), char_length(NEW.unit_of_measure)) > 100 THEN
    RAISE EXCEPTION 'SKU, barcode, category, HSN code and unit are at most 100 characters each'
      USING ERRCODE = '22023';
  END IF;
  IF char_length(NEW.notes) > 2000 THEN
    RAISE EXCEPTION 'Notes are too long (at most 2000 characters)' USING ERRCODE = '22023';
  END IF;
  IF char_length(coalesce(NEW.image_url, '')) > 2048 THEN
    RAISE EXCEPTION 'Image address is too long' USING ERRCODE = '22023';
  END IF;
  IF NEW.pricing_mode NOT IN ('inclusive', 'exclusive') THEN
    RAISE EXCEPTION 'Pricing mode must be inclusive or exclusive' USING ERRCODE = '22023';
  END IF;
  IF NEW.purchase_price < 0 OR NEW.sell_price < 0 OR NEW.low_stock_alert < 0
     OR (TG_OP = 'INSERT' AND NEW.stock < 0) THEN
    RAISE EXCEPTION 'Numeric values cannot be negative' USING ERRCODE = '22023';
  END IF;
  IF NEW.tax_rate_id IS NOT NULL AND (TG_OP = 'INSERT' OR NEW.tax_rate_id IS DISTINCT FROM OLD.tax_rate_id)
     AND NOT EXISTS (SELECT 1 FROM public.tax_rates WHERE id = NEW.tax_rate_id AND business_id = NEW.business_id) THEN
    RAISE EXCEPTION 'Tax rate not found in this business' USING ERRCODE = '23503';
  END IF;
  IF NEW.is_archived AND (TG_OP = 'INSERT' OR NOT OLD.is_archived) THEN
    NEW.archived_at := now();
  ELSIF NOT NEW.is_archived THEN
    NEW.archived_at := NULL;
  END IF;
  RETURN NEW;
END
$$;

-- Every change of stock goes through these three functions, whoever calls them (manual
-- adjustments here; sales, purchases and their reversals in later subsystems). They run with
-- their owner's rights and are not callable by clients; the caller has checked who asks.
--
-- Locking: the item row first (FOR UPDATE), then its open batches in ascending id. Two changes
-- of one item thus run one after another, and the second sees what the first left. A caller
-- that changes several items locks them in ascending item id, so that two such callers never
-- wait for each other in a circle.

-- The item of the business, locked for a stock change.
CREATE OR REPLACE FUNCTION public.lock_item_for_stock(p_business_id uuid, p_item_id bigint) RETURNS public.items
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.business_row_locked(NULL::public.items, p_business_id, p_item_id, 'Item not found')
$$;

-- Sets the item's stock to what its open batches hold; answers it.
CREATE OR REPLACE FUNCTION public.sync_item_stock(p_item_id bigint) RETURNS numeric
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  UPDATE public.items i
     SET stock = coalesce((SELECT sum(b.remaining_quantity) FROM public.stock_batches b
                            WHERE b.item_id = i.id AND b.remaining_quantity > 0), 0)
   WHERE i.id = p_item_id
  RETURNING i.stock
$$;

-- Brings `p_quantity` units into stock at `p_unit_cost` each, as a new batch; answers its id.
CREATE OR REPLACE FUNCTION public.open_stock_batch(p_business_id uuid, p_item_id bigint, p_quantity numeric,
                                        p_unit_cost numeric, p_source text DEFAULT 'adjustment',
                                        p_purchase_bill_id bigint DEFAULT NULL) RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  batch_id bigint;
BEGIN
  IF p_quantity IS NULL OR p_quantity <= 0 THEN
    RAISE EXCEPTION 'Quantity must be greater than zero' USING ERRCODE = '22023';
  END IF;
  IF p_unit_cost IS NULL OR p_unit_cost < 0 THEN
    RAISE EXCEPTION 'Numeric values cannot be negative' USING ERRCODE = '22023';
  END IF;
  PERFORM public.lock_item_for_stock(p_business_id, p_item_id);
  INSERT INTO public.stock_batches (business_id, item_id, purchase_bill_id, source, purchase_price,
                                    original_quantity, remaining_quantity)
  VALUES (p_business_id, p_item_id, p_purchase_bill_id, coalesce(nullif(btrim(p_source), ''), 'adjustment'),
          p_unit_cost, p_quantity, p_quantity)
  RETURNING id INTO batch_id;
  PERFORM public.sync_item_stock(p_item_id);
  RETURN batch_id;
END
$$;

-- Takes `p_quantity` units out of stock, oldest open batch first; answers what was taken from
-- which batch at what unit cost. When the open batches hold less, nothing is taken and the
-- call fails with "Insufficient stock".
CREATE OR REPLACE FUNCTION public.consume_stock_fifo(p_business_id uuid, p_item_id bigint, p_quantity numeric)
RETURNS TABLE (batch_id bigint, taken_quantity numeric, unit_cost numeric)
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  available numeric;
  still_needed numeric := p_quantity;
  batch record;
BEGIN
  IF p_quantity IS NULL OR p_quantity <= 0 THEN
    RAISE EXCEPTION 'Quantity must be greater than zero' USING ERRCODE = '22023';
  END IF;
  PERFORM public.lock_item_for_stock(p_business_id, p_item_id);
  PERFORM 1 FROM public.stock_batches b
    WHERE b.item_id = p_item_id AND b.business_id = p_business_id AND b.remaining_quantity > 0
    ORDER BY b.id
      FOR UPDATE;
  SELECT coalesce(sum(b.remaining_quantity), 0) INTO available FROM public.stock_batches b
   WHERE b.item_id = p_item_id AND b.business_id = p_business_id AND b.remaining_quantity > 0;
  IF available < p_quantity THEN
    RAISE EXCEPTION 'Insufficient stock'
      USING ERRCODE = 'P0001', DETAIL = format('%s available, %s requested', available, p_quantity);
  END IF;

  FOR batch IN SELECT b.id, b.remaining_quantity, b.purchase_price FROM public.stock_batches b
                WHERE b.item_id = p_item_id AND b.business_id = p_business_id AND b.remaining_quantity > 0
                ORDER BY b.id LOOP
    EXIT WHEN still_needed <= 0;
    batch_id := batch.id;
    taken_quantity := least(batch.remaining_quantity, still_needed);
    unit_cost := batch.purchase_price;
    UPDATE public.stock_batches SET remaining_quantity = remaining_quantity - taken_quantity WHERE id = batch.id;
    still_needed := still_needed - taken_quantity;
    RETURN NEXT;
  END LOOP;
  PERFORM public.sync_item_stock(p_item_id);
END
$$;

-- The item functions the application calls over the REST interface. Each runs with its owner's
-- rights and checks the caller itself: reads need an active membership of the business, writes
-- the permission key "add_item" (the owner and "full_control" members hold every key).
CREATE OR REPLACE FUNCTION public.item_require_business(p_business_id uuid) RETURNS uuid
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.require_user();
  IF p_business_id IS NULL THEN
    RAISE EXCEPTION 'No active business selected' USING ERRCODE = '22023';
  END IF;
  RETURN p_business_id;
END
$$;

-- `p_refusal` names the action: "You do not have permission to add items", ... The item editor
-- recognises these texts.
CREATE OR REPLACE FUNCTION public.item_require_writer(p_business_id uuid, p_refusal text) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.item_require_business(p_business_id);
  IF NOT public.has_business_permission(p_business_id, 'add_item') THEN
    RAISE EXCEPTION '%', p_refusal USING ERRCODE = '42501';
  END IF;
END
$$;

-- The item, locked for a change by a writer of the business's items (refused with `p_refusal`).
CREATE OR REPLACE FUNCTION public.item_lock_for_writer(p_business_id uuid, p_item_id bigint, p_refusal text)
RETURNS public.items
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.item_require_writer(p_business_id, p_refusal);
  RETURN public.lock_item_for_stock(p_business_id, p_item_id);
END
$$;

-- Readers of the item object "p_item". A key that is missing or null answers NULL.
CREATE OR REPLACE FUNCTION public.item_field_text(p_item jsonb, p_key text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  CASE jsonb_typeof(p_item -> p_key)
    WHEN 'string' THEN RETURN p_item ->> p_key;
    WHEN 'number', 'boolean' THEN RETURN (p_item -> p_key)::text;
    WHEN 'object', 'array' THEN RAISE EXCEPTION '"%" must be a text', p_key USING ERRCODE = '22023';
    ELSE RETURN NULL;
  END CASE;
END
$$;

-- Amounts and quantities: JSON numbers only, never negative, below ten lakh crore as on a
-- document's lines. A quantity keeps the decimals it was sent with.
CREATE OR REPLACE FUNCTION public.item_field_amount(p_item jsonb, p_key text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value numeric := public.json_number(p_item, p_key, '"%s" must be a number');
BEGIN
  IF value < 0 THEN
    RAISE EXCEPTION 'Numeric values cannot be negative' USING ERRCODE = '22023';
  END IF;
  IF value >= 1e13 THEN
    RAISE EXCEPTION '"%" is too large', p_key USING ERRCODE = '22023';
  END IF;
  RETURN value;
END
$$;

-- A price of the item, taken to the paisa where it enters: the item and its opening batch hold
-- the one value the item detail shows.
CREATE OR REPLACE FUNCTION public.item_field_money(p_item jsonb, p_key text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
  SELECT round(public.item_field_amount(p_item, p_key), 2)
$$;

CREATE OR REPLACE FUNCTION public.item_require_object(p_item jsonb) RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF jsonb_typeof(p_item) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION 'Item details must be one JSON object' USING ERRCODE = '22023';
  END IF;
END
$$;

-- Checks a movement's reason and note; answers them trimmed.
CREATE OR REPLACE FUNCTION public.stock_adjustment_texts(p_reason text, p_note text, OUT reason text, OUT note text)
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  reason := btrim(coalesce(p_reason, ''));
  note := btrim(coalesce(p_note, ''));
  IF char_length(reason) > 100 THEN
    RAISE EXCEPTION 'Reason is too long (at most 100 characters)' USING ERRCODE = '22023';
  END IF;
  IF char_length(note) > 1000 THEN
    RAISE EXCEPTION 'Note is too long (at most 1000 characters)' USING ERRCODE = '22023';
  END IF;
END
$$;

-- A new item; its opening stock ("stock") becomes its first batch at the purchase price.
-- Answers {"item_id", "stock"}.
CREATE OR REPLACE FUNCTION public.add_item_with_stock(p_item jsonb, p_business_id uuid, p_request_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  opening numeric;
  created public.items;
  batch_id bigint;
  stock_now numeric := 0;
  earlier jsonb;
BEGIN
  PERFORM public.item_require_writer(p_business_id, 'You do not have permission to add items');
  earlier := public.attempt_answer(p_business_id, p_request_id, 'add_item_with_stock');
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  PERFORM public.item_require_object(p_item);
  opening := coalesce(public.item_field_amount(p_item, 'stock'), 0);

  INSERT INTO public.items (business_id, name, sku, barcode_value, category, hsn_code, purchase_price, sell_price,
                            tax_rate_id, unit_of_measure, image_url, low_stock_alert, notes, pricing_mode)
  VALUES (p_business_id,
          public.item_field_text(p_item, 'name'),
          public.item_field_text(p_item, 'sku'),
          public.item_field_text(p_item, 'barcode_value'),
          public.item_field_text(p_item, 'category'),
          public.item_field_text(p_item, 'hsn_code'),
          public.item_field_money(p_item, 'purchase_price'),
          public.item_field_money(p_item, 'sell_price'),
          public.invoice_json_id(p_item, 'tax_rate_id'),
          public.item_field_text(p_item, 'unit_of_measure'),
          public.item_field_text(p_item, 'image_url'),
          public.item_field_amount(p_item, 'low_stock_alert'),
          public.item_field_text(p_item, 'notes'),
          public.item_field_text(p_item, 'pricing_mode'))
  RETURNING * INTO created;

  IF opening > 0 THEN
    batch_id := public.open_stock_batch(p_business_id, created.id, opening, created.purchase_price, 'opening');
    SELECT stock INTO stock_now FROM public.items WHERE id = created.id;
    INSERT INTO public.stock_adjustments (business_id, item_id, adjustment_type, quantity, unit_cost, total_cost,
                                          stock_after, batch_id, reason, note, created_by)
    VALUES (p_business_id, created.id, 'increase', opening, created.purchase_price, opening * created.purchase_price,
            stock_now, batch_id, 'opening_stock', '', auth.uid());
  END IF;
  RETURN public.attempt_answered(p_business_id, p_request_id, 'add_item_with_stock',
                                 jsonb_build_object('item_id', created.id, 'stock', stock_now));
END
$$;

-- Changes an item's own fields. Keys missing from "p_item" keep their value; "stock" is never
-- taken from the client (stock moves only through batches). Answers {"item_id", "stock"}.
CREATE OR REPLACE FUNCTION public.update_item_secure(p_item_id bigint, p_item jsonb, p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  item public.items;
BEGIN
  PERFORM public.item_require_writer(p_business_id, 'You do not have permission to edit items');
  PERFORM public.item_require_object(p_item);
  item := public.lock_item_for_stock(p_business_id, p_item_id);
  UPDATE public.items SET
    name = CASE WHEN p_item ? 'name' THEN public.item_field_text(p_item, 'name') ELSE name END,
    sku = CASE WHEN p_item ? 'sku' THEN public.item_field_text(p_item, 'sku') ELSE sku END,
    barcode_value = CASE WHEN p_item ? 'barcode_value' THEN public.item_field_text(p_item, 'barcode_value') ELSE barcode_value END,
    category = CASE WHEN p_item ? 'category' THEN public.item_field_text(p_item, 'category') ELSE category END,
    hsn_code = CASE WHEN p_item ? 'hsn_code' THEN public.item_field_text(p_item, 'hsn_code') ELSE hsn_code END,
    purchase_price = CASE WHEN p_item ? 'purchase_price' THEN public.item_field_money(p_item, 'purchase_price') ELSE purchase_price END,
    sell_price = CASE WHEN p_item ? 'sell_price' THEN public.item_field_money(p_item, 'sell_price') ELSE sell_price END,
    tax_rate_id = CASE WHEN p_item ? 'tax_rate_id' THEN public.invoice_json_id(p_item, 'tax_rate_id') ELSE tax_rate_id END,
    unit_of_measure = CASE WHEN p_item ? 'unit_of_measure' THEN public.item_field_text(p_item, 'unit_of_measure') ELSE unit_of_measure END,
    image_url = CASE WHEN p_item ? 'image_url' THEN public.item_field_text(p_item, 'image_url') ELSE image_url END,
    low_stock_alert = CASE WHEN p_item ? 'low_stock_alert' THEN public.item_field_amount(p_item, 'low_stock_alert') ELSE low_stock_alert END,
    notes = CASE WHEN p_item ? 'notes' THEN public.item_field_text(p_item, 'notes') ELSE notes END,
    pricing_mode = CASE WHEN p_item ? 'pricing_mode' THEN public.item_field_text(p_item, 'pricing_mode') ELSE pricing_mode END
  WHERE id = item.id
  RETURNING * INTO item;
  RETURN jsonb_build_object('item_id', item.id, 'stock', item.stock);
END
$$;

-- Records the public address of the item's picture; an empty address removes it.
CREATE OR REPLACE FUNCTION public.update_item_image_url_secure(p_item_id bigint, p_image_url text, p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  item public.items := public.item_lock_for_writer(p_business_id, p_item_id, 'You do not have permission to edit items');
BEGIN
  UPDATE public.items SET image_url = p_image_url WHERE id = item.id RETURNING * INTO item;
  RETURN jsonb_build_object('item_id', item.id, 'image_url', item.image_url);
END
$$;

-- Archives an item ("p_archived") or brings it back. Answers {"item_id", "is_archived"}.
CREATE OR REPLACE FUNCTION public.item_set_archived(p_item_id bigint, p_business_id uuid, p_archived boolean) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  item public.items := public.item_lock_for_writer(p_business_id, p_item_id, 'You do not have permission to edit items');
BEGIN
  UPDATE public.items SET is_archived = p_archived WHERE id = item.id;
  RETURN jsonb_build_object('item_id', item.id, 'is_archived', p_archived);
END
$$;

CREATE OR REPLACE FUNCTION public.archive_item_secure(p_item_id bigint, p_business_id uuid) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.item_set_archived(p_item_id, p_business_id, true)
$$;

CREATE OR REPLACE FUNCTION public.restore_item_secure(p_item_id bigint, p_business_id uuid) RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.item_set_archived(p_item_id, p_business_id, false)
$$;

-- Deletes an item that holds no stock, with its spent batches and its adjustment history.
CREATE OR REPLACE FUNCTION public.delete_item_secure(p_item_id bigint, p_business_id uuid,
                                              p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  -- Looked up before the item, which is gone once this attempt has run.
  earlier jsonb := public.attempt_answer(p_business_id, p_request_id, 'delete_item_secure');
  item public.items;
  open_stock numeric;
BEGIN
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  item := public.item_lock_for_writer(p_business_id, p_item_id, 'You do not have permission to delete items');
  SELECT coalesce(sum(remaining_quantity), 0) INTO open_stock FROM public.stock_batches
   WHERE item_id = item.id AND remaining_quantity > 0;
  IF open_stock > 0.0001 THEN
    RAISE EXCEPTION 'This item cannot be deleted because stock is still available. Please reduce stock to zero first using stock adjustment.'
      USING ERRCODE = 'P0001';
  END IF;
  DELETE FROM public.items WHERE id = item.id;
  RETURN public.attempt_answered(p_business_id, p_request_id, 'delete_item_secure',
                                 jsonb_build_object('item_id', item.id, 'deleted', true));
END
$$;

-- One manual stock movement. A positive change opens a batch at "p_purchase_price" (the item's
-- purchase price when none is given); a negative one takes the units from the open batches,
-- oldest first, and fails with "Insufficient stock" when they hold less, changing nothing.
-- Answers {"item_id", "stock", "adjustment_id"}.
CREATE OR REPLACE FUNCTION public.adjust_item_stock_secure(p_item_id bigint, p_quantity_delta numeric,
                                                p_purchase_price numeric DEFAULT NULL, p_reason text DEFAULT NULL,
                                                p_note text DEFAULT NULL, p_business_id uuid DEFAULT NULL,
                                                p_request_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  item public.items;
  texts record;
  amount numeric := abs(p_quantity_delta);
  cost numeric;
  batch_id bigint;
  moved_value numeric := 0;
  stock_now numeric;
  adjustment_id bigint;
  earlier jsonb;
BEGIN
  PERFORM public.item_require_writer(p_business_id, 'You do not have permission to adjust stock');
  earlier := public.attempt_answer(p_business_id, p_request_id, 'adjust_item_stock_secure');
  IF earlier IS NOT NULL THEN
    RETURN earlier;
  END IF;
  IF p_quantity_delta IS NULL OR p_quantity_delta = 0 THEN
    RAISE EXCEPTION 'Quantity must not be zero' USING ERRCODE = '22023';
  END IF;
  IF p_purchase_price < 0 THEN
    RAISE EXCEPTION 'Numeric values cannot be negative' USING ERRCODE = '22023';
  END IF;
  SELECT * INTO texts FROM public.stock_adjustment_texts(p_reason, p_note);
  item := public.lock_item_for_stock(p_business_id, p_item_id);

  IF p_quantity_delta > 0 THEN
    -- The rate is money: taken to the paisa where it enters, as the batch rows show it.
    cost := coalesce(round(p_purchase_price, 2), item.purchase_price);
    batch_id := public.open_stock_batch(p_business_id, item.id, amount, cost, 'adjustment');
    moved_value := amount * cost;
  ELSE
    SELECT coalesce(sum(c.taken_quantity * c.unit_cost), 0) INTO moved_value
      FROM public.consume_stock_fifo(p_business_id, item.id, amount) AS c;
  END IF;

  SELECT stock INTO stock_now FROM public.items WHERE id = item.id;
  INSERT INTO public.stock_adjustments (business_id, item_id, adjustment_type, quantity, unit_cost, total_cost,
                                        stock_after, batch_id, reason, note, created_by)
  VALUES (p_business_id, item.id, CASE WHEN p_quantity_delta > 0 THEN 'increase' ELSE 'decrease' END, amount,
          CASE WHEN p_quantity_delta > 0 THEN cost END, moved_value, stock_now, batch_id,
          texts.reason, texts.note, auth.uid())
  RETURNING id INTO adjustment_id;
  RETURN public.attempt_answered(p_business_id, p_request_id, 'adjust_item_stock_secure',
                                 jsonb_build_object('item_id', item.id, 'stock', stock_now, 'adjustment_id', adjustment_id));
END
$$;

-- Items: name, SKU, barcode, category and HSN code are searched. Items whose SKU or barcode
-- equals the query (a scanned or typed code, found through the unique indexes) come first,
-- then by name. Answers {"items": [...], "total_count", "more_than_total"} (when true, more than
-- "total_count" match).
CREATE OR REPLACE FUNCTION public.search_items_all_figures(p_query text DEFAULT '', p_limit integer DEFAULT 50,
                                                         p_offset integer DEFAULT 0, p_business_id uuid DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  query text := lower(btrim(coalesce(p_query, '')));
  page record;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, NULL, NULL);
  -- Names are at most 200 characters and the other fields 100, so a query of over 400 (room for
  -- any lengthening by lower-casing) matches nothing.
  IF char_length(query) > 400 THEN
    RETURN jsonb_build_object('items', '[]'::jsonb, 'total_count', 0, 'more_than_total', false);
  END IF;
  SELECT * INTO page
    FROM public.search_page(p_business_id, 'public.items', ARRAY['p.name', 'p.sku', 'p.barcode_value', 'p.category', 'p.hsn_code'],
                            ARRAY['sku', 'barcode_value'], query, p_limit, p_offset);
  RETURN jsonb_build_object('items', page.page_rows, 'total_count', page.total, 'more_than_total', page.more_than_total);
END
$$;

-- Active items at or below their low-stock level: the item's own "low_stock_alert" when it has
-- one, else `p_fallback`. Lowest stock first.
CREATE OR REPLACE FUNCTION public.low_stock_items_all_figures(p_business_id uuid, p_fallback numeric DEFAULT 5)
RETURNS SETOF public.items
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  fallback numeric := coalesce(p_fallback, 5);
BEGIN
  PERFORM public.invoice_require_access(p_business_id, NULL, NULL);
  IF fallback < 0 THEN
    RAISE EXCEPTION 'Numeric values cannot be negative' USING ERRCODE = '22023';
  END IF;
  RETURN QUERY
    SELECT i.* FROM public.items i
     WHERE i.business_id = p_business_id AND NOT i.is_archived
       AND i.stock <= CASE WHEN i.low_stock_alert > 0 THEN i.low_stock_alert ELSE fallback END
     ORDER BY i.stock, lower(i.name), i.id;
END
$$;

-- The stock report's figures over every item of the business, archived ones too: how many
-- items, how many hold stock (above 0) and how many do not, and the stock's value at batch cost
-- (an item without open batches at its stock times its purchase price).
CREATE OR REPLACE FUNCTION public.stock_report_all_figures(p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  summary jsonb;
BEGIN
  PERFORM public.invoice_require_access(p_business_id, NULL, NULL);
  SELECT jsonb_build_object(
           'total_items', count(*),
           'in_stock', count(*) FILTER (WHERE i.stock > 0),
           'out_of_stock', count(*) FILTER (WHERE NOT i.stock > 0),
           'total_stock_value', coalesce(sum(coalesce(v.value, i.stock * i.purchase_price)), 0))
    INTO summary
    FROM public.items i
    LEFT JOIN (SELECT b.item_id, sum(b.remaining_quantity * b.purchase_price) AS value
                 FROM public.stock_batches b
                WHERE b.business_id = p_business_id AND b.remaining_quantity > 0
                GROUP BY b.item_id) AS v ON v.item_id = i.id
   WHERE i.business_id = p_business_id;
  RETURN summary;
END
$$;

REVOKE ALL ON FUNCTION public.items_check() FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.consume_stock_fifo(uuid, bigint, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.lock_item_for_stock(uuid, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.open_stock_batch(uuid, bigint, numeric, numeric, text, bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.sync_item_stock(bigint) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.item_field_amount(jsonb, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.item_field_money(jsonb, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.item_field_text(jsonb, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.item_require_business(uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.item_require_object(jsonb) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.item_require_writer(uuid, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.item_lock_for_writer(uuid, bigint, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.item_set_archived(bigint, uuid, boolean) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.stock_adjustment_texts(text, text) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.add_item_with_stock(jsonb, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.adjust_item_stock_secure(bigint, numeric, numeric, text, text, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.archive_item_secure(bigint, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.delete_item_secure(bigint, uuid, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.restore_item_secure(bigint, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.update_item_image_url_secure(bigint, text, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.update_item_secure(bigint, jsonb, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.add_item_with_stock(jsonb, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.adjust_item_stock_secure(bigint, numeric, numeric, text, text, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.archive_item_secure(bigint, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.delete_item_secure(bigint, uuid, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.restore_item_secure(bigint, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.update_item_image_url_secure(bigint, text, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.update_item_secure(bigint, jsonb, uuid) TO authenticated;
REVOKE ALL ON FUNCTION public.low_stock_items_all_figures(uuid, numeric) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.search_items_all_figures(text, integer, integer, uuid) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.stock_report_all_figures(uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.low_stock_items_all_figures(uuid, numeric) TO authenticated;
GRANT EXECUTE ON FUNCTION public.search_items_all_figures(text, integer, integer, uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.stock_report_all_figures(uuid) TO authenticated;
REVOKE ALL ON FUNCTION public.low_stock_items_all_figures(uuid, numeric) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.search_items_all_figures(text, integer, integer, uuid) FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.stock_report_all_figures(uuid) FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE TRIGGER items_05_business_row BEFORE INSERT OR UPDATE ON public.items
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER items_10_check BEFORE INSERT OR UPDATE ON public.items
  FOR EACH ROW EXECUTE FUNCTION public.items_check();

CREATE OR REPLACE TRIGGER items_90_touch BEFORE UPDATE ON public.items
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER stock_batches_05_business_row BEFORE INSERT OR UPDATE ON public.stock_batches
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

CREATE OR REPLACE TRIGGER stock_batches_90_touch BEFORE UPDATE ON public.stock_batches
  FOR EACH ROW EXECUTE FUNCTION public.touch_updated_at();

CREATE OR REPLACE TRIGGER stock_adjustments_05_business_row BEFORE INSERT OR UPDATE ON public.stock_adjustments
  FOR EACH ROW EXECUTE FUNCTION public.stamp_business_row();

-- items, stock_batches, stock_adjustments
DROP POLICY IF EXISTS items_read ON public.items;
CREATE POLICY items_read ON public.items FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS items_create ON public.items;
CREATE POLICY items_create ON public.items FOR INSERT TO authenticated
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('add_item')));

DROP POLICY IF EXISTS items_change ON public.items;
CREATE POLICY items_change ON public.items FOR UPDATE TO authenticated
  USING (business_id IN (SELECT public.permitted_business_ids('add_item')))
  WITH CHECK (business_id IN (SELECT public.permitted_business_ids('add_item')));

DROP POLICY IF EXISTS stock_batches_read ON public.stock_batches;
CREATE POLICY stock_batches_read ON public.stock_batches FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));

DROP POLICY IF EXISTS stock_adjustments_read ON public.stock_adjustments;
CREATE POLICY stock_adjustments_read ON public.stock_adjustments FOR SELECT TO authenticated
  USING (business_id IN (SELECT public.member_business_ids()));
