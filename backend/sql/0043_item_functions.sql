-- The item functions the application calls over the REST interface. Each runs with its owner's
-- rights and checks the caller itself: reads need an active membership of the business, writes
-- the permission key "add_item" (the owner and "full_control" members hold every key).

CREATE FUNCTION public.item_require_business(p_business_id uuid) RETURNS uuid
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.require_user();
  IF p_business_id IS NULL THEN
    RAISE EXCEPTION 'No active business selected' USING ERRCODE = '22023';
  END IF;
  RETURN p_business_id;
END
$$;

CREATE FUNCTION public.item_require_member(p_business_id uuid) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.item_require_business(p_business_id);
  IF NOT public.is_business_member(p_business_id) THEN
    RAISE EXCEPTION 'You do not have access to this business' USING ERRCODE = '42501';
  END IF;
END
$$;

-- `p_refusal` names the action: "You do not have permission to add items", ... The item editor
-- recognises these texts.
CREATE FUNCTION public.item_require_writer(p_business_id uuid, p_refusal text) RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM public.item_require_business(p_business_id);
  IF NOT public.has_business_permission(p_business_id, 'add_item') THEN
    RAISE EXCEPTION '%', p_refusal USING ERRCODE = '42501';
  END IF;
END
$$;

-- Readers of the item object "p_item". A key that is missing or null answers NULL.
CREATE FUNCTION public.item_field_text(p_item jsonb, p_key text) RETURNS text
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

-- Amounts and quantities: JSON numbers only, never negative.
CREATE FUNCTION public.item_field_amount(p_item jsonb, p_key text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value numeric;
BEGIN
  IF p_item -> p_key IS NULL OR jsonb_typeof(p_item -> p_key) = 'null' THEN
    RETURN NULL;
  END IF;
  IF jsonb_typeof(p_item -> p_key) <> 'number' THEN
    RAISE EXCEPTION '"%" must be a number', p_key USING ERRCODE = '22023';
  END IF;
  value := (p_item ->> p_key)::numeric;
  IF value < 0 THEN
    RAISE EXCEPTION 'Numeric values cannot be negative' USING ERRCODE = '22023';
  END IF;
  RETURN value;
END
$$;

CREATE FUNCTION public.item_field_id(p_item jsonb, p_key text) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
  value numeric;
BEGIN
  IF p_item -> p_key IS NULL OR jsonb_typeof(p_item -> p_key) = 'null' THEN
    RETURN NULL;
  END IF;
  IF jsonb_typeof(p_item -> p_key) <> 'number' THEN
    RAISE EXCEPTION '"%" must be a whole number', p_key USING ERRCODE = '22023';
  END IF;
  value := (p_item ->> p_key)::numeric;
  IF value <> trunc(value) OR value < 1 OR value > 9223372036854775807 THEN
    RAISE EXCEPTION '"%" must be a whole number', p_key USING ERRCODE = '22023';
  END IF;
  RETURN value::bigint;
END
$$;

CREATE FUNCTION public.item_require_object(p_item jsonb) RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF jsonb_typeof(p_item) IS DISTINCT FROM 'object' THEN
    RAISE EXCEPTION 'Item details must be one JSON object' USING ERRCODE = '22023';
  END IF;
END
$$;

-- Checks a movement's reason and note; answers them trimmed.
CREATE FUNCTION public.stock_adjustment_texts(p_reason text, p_note text, OUT reason text, OUT note text)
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
CREATE FUNCTION public.add_item_with_stock(p_item jsonb, p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  opening numeric;
  created public.items;
  batch_id bigint;
  stock_now numeric := 0;
BEGIN
  PERFORM public.item_require_writer(p_business_id, 'You do not have permission to add items');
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
          public.item_field_amount(p_item, 'purchase_price'),
          public.item_field_amount(p_item, 'sell_price'),
          public.item_field_id(p_item, 'tax_rate_id'),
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
  RETURN jsonb_build_object('item_id', created.id, 'stock', stock_now);
END
$$;

-- Changes an item's own fields. Keys missing from "p_item" keep their value; "stock" is never
-- taken from the client (stock moves only through batches). Answers {"item_id", "stock"}.
CREATE FUNCTION public.update_item_secure(p_item_id bigint, p_item jsonb, p_business_id uuid) RETURNS jsonb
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
    purchase_price = CASE WHEN p_item ? 'purchase_price' THEN public.item_field_amount(p_item, 'purchase_price') ELSE purchase_price END,
    sell_price = CASE WHEN p_item ? 'sell_price' THEN public.item_field_amount(p_item, 'sell_price') ELSE sell_price END,
    tax_rate_id = CASE WHEN p_item ? 'tax_rate_id' THEN public.item_field_id(p_item, 'tax_rate_id') ELSE tax_rate_id END,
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
CREATE FUNCTION public.update_item_image_url_secure(p_item_id bigint, p_image_url text, p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  item public.items;
BEGIN
  PERFORM public.item_require_writer(p_business_id, 'You do not have permission to edit items');
  item := public.lock_item_for_stock(p_business_id, p_item_id);
  UPDATE public.items SET image_url = p_image_url WHERE id = item.id RETURNING * INTO item;
  RETURN jsonb_build_object('item_id', item.id, 'image_url', item.image_url);
END
$$;

CREATE FUNCTION public.archive_item_secure(p_item_id bigint, p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  item public.items;
BEGIN
  PERFORM public.item_require_writer(p_business_id, 'You do not have permission to edit items');
  item := public.lock_item_for_stock(p_business_id, p_item_id);
  UPDATE public.items SET is_archived = true WHERE id = item.id;
  RETURN jsonb_build_object('item_id', item.id, 'is_archived', true);
END
$$;

CREATE FUNCTION public.restore_item_secure(p_item_id bigint, p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  item public.items;
BEGIN
  PERFORM public.item_require_writer(p_business_id, 'You do not have permission to edit items');
  item := public.lock_item_for_stock(p_business_id, p_item_id);
  UPDATE public.items SET is_archived = false WHERE id = item.id;
  RETURN jsonb_build_object('item_id', item.id, 'is_archived', false);
END
$$;

-- Deletes an item that holds no stock, with its spent batches and its adjustment history.
CREATE FUNCTION public.delete_item_secure(p_item_id bigint, p_business_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  item public.items;
  open_stock numeric;
BEGIN
  PERFORM public.item_require_writer(p_business_id, 'You do not have permission to delete items');
  item := public.lock_item_for_stock(p_business_id, p_item_id);
  SELECT coalesce(sum(remaining_quantity), 0) INTO open_stock FROM public.stock_batches
   WHERE item_id = item.id AND remaining_quantity > 0;
  IF open_stock > 0.0001 THEN
    RAISE EXCEPTION 'This item cannot be deleted because stock is still available. Please reduce stock to zero first using stock adjustment.'
      USING ERRCODE = 'P0001';
  END IF;
  DELETE FROM public.items WHERE id = item.id;
  RETURN jsonb_build_object('item_id', item.id, 'deleted', true);
END
$$;

-- One manual stock movement. A positive change opens a batch at "p_purchase_price" (the item's
-- purchase price when none is given); a negative one takes the units from the open batches,
-- oldest first, and fails with "Insufficient stock" when they hold less, changing nothing.
-- Answers {"item_id", "stock", "adjustment_id"}.
CREATE FUNCTION public.adjust_item_stock_secure(p_item_id bigint, p_quantity_delta numeric,
                                                p_purchase_price numeric DEFAULT NULL, p_reason text DEFAULT NULL,
                                                p_note text DEFAULT NULL, p_business_id uuid DEFAULT NULL) RETURNS jsonb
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
BEGIN
  PERFORM public.item_require_writer(p_business_id, 'You do not have permission to adjust stock');
  IF p_quantity_delta IS NULL OR p_quantity_delta = 0 THEN
    RAISE EXCEPTION 'Quantity must not be zero' USING ERRCODE = '22023';
  END IF;
  IF p_purchase_price < 0 THEN
    RAISE EXCEPTION 'Numeric values cannot be negative' USING ERRCODE = '22023';
  END IF;
  SELECT * INTO texts FROM public.stock_adjustment_texts(p_reason, p_note);
  item := public.lock_item_for_stock(p_business_id, p_item_id);

  IF p_quantity_delta > 0 THEN
    cost := coalesce(p_purchase_price, item.purchase_price);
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
  RETURN jsonb_build_object('item_id', item.id, 'stock', stock_now, 'adjustment_id', adjustment_id);
END
$$;

REVOKE ALL ON FUNCTION public.item_require_business(uuid), public.item_require_member(uuid),
  public.item_require_writer(uuid, text), public.item_field_text(jsonb, text), public.item_field_amount(jsonb, text),
  public.item_field_id(jsonb, text), public.item_require_object(jsonb), public.stock_adjustment_texts(text, text)
  FROM PUBLIC, anon, authenticated;
REVOKE ALL ON FUNCTION public.add_item_with_stock(jsonb, uuid), public.update_item_secure(bigint, jsonb, uuid),
  public.update_item_image_url_secure(bigint, text, uuid), public.archive_item_secure(bigint, uuid),
  public.restore_item_secure(bigint, uuid), public.delete_item_secure(bigint, uuid),
  public.adjust_item_stock_secure(bigint, numeric, numeric, text, text, uuid) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.add_item_with_stock(jsonb, uuid), public.update_item_secure(bigint, jsonb, uuid),
  public.update_item_image_url_secure(bigint, text, uuid), public.archive_item_secure(bigint, uuid),
  public.restore_item_secure(bigint, uuid), public.delete_item_secure(bigint, uuid),
  public.adjust_item_stock_secure(bigint, numeric, numeric, text, text, uuid) TO authenticated;
