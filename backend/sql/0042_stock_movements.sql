-- Every change of stock goes through these three functions, whoever calls them (manual
-- adjustments here; sales, purchases and their reversals in later subsystems). They run with
-- their owner's rights and are not callable by clients; the caller has checked who asks.
--
-- Locking: the item row first (FOR UPDATE), then its open batches in ascending id. Two changes
-- of one item thus run one after another, and the second sees what the first left. A caller
-- that changes several items locks them in ascending item id, so that two such callers never
-- wait for each other in a circle.

-- The item of the business, locked for a stock change.
CREATE FUNCTION public.lock_item_for_stock(p_business_id uuid, p_item_id bigint) RETURNS public.items
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  found public.items;
BEGIN
  SELECT * INTO found FROM public.items
   WHERE id = p_item_id AND business_id = p_business_id
     FOR UPDATE;
  IF found.id IS NULL THEN
    RAISE EXCEPTION 'Item not found' USING ERRCODE = 'P0001';
  END IF;
  RETURN found;
END
$$;

-- Sets the item's stock to what its open batches hold; answers it.
CREATE FUNCTION public.sync_item_stock(p_item_id bigint) RETURNS numeric
LANGUAGE sql SECURITY DEFINER SET search_path = public, pg_temp AS $$
  UPDATE public.items i
     SET stock = coalesce((SELECT sum(b.remaining_quantity) FROM public.stock_batches b
                            WHERE b.item_id = i.id AND b.remaining_quantity > 0), 0)
   WHERE i.id = p_item_id
  RETURNING i.stock
$$;

-- Brings `p_quantity` units into stock at `p_unit_cost` each, as a new batch; answers its id.
CREATE FUNCTION public.open_stock_batch(p_business_id uuid, p_item_id bigint, p_quantity numeric,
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
CREATE FUNCTION public.consume_stock_fifo(p_business_id uuid, p_item_id bigint, p_quantity numeric)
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

REVOKE ALL ON FUNCTION public.lock_item_for_stock(uuid, bigint), public.sync_item_stock(bigint),
  public.open_stock_batch(uuid, bigint, numeric, numeric, text, bigint),
  public.consume_stock_fifo(uuid, bigint, numeric) FROM PUBLIC, anon, authenticated;
