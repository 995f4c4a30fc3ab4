-- The storefront shows what the shopper pays: an item's published price includes the tax its
-- invoice would charge, and the tax is named beside it ("incl. 5% GST"). The order lines keep
-- that tax with their price, in the storefront's copy and in the business's pulled copy.
--
-- "tax_rate" is the total rate the price holds (0: none); "tax_note" the words the storefront
-- shows for it ("" when none). Both are filled by the backend from the item
-- (domains/19_store.sql).
ALTER TABLE public.catalogue_items
  ADD COLUMN tax_rate numeric NOT NULL DEFAULT 0 CHECK (tax_rate >= 0 AND tax_rate <= 100),
  ADD COLUMN tax_note text NOT NULL DEFAULT '' CHECK (char_length(tax_note) <= 100);

ALTER TABLE public.catalogue_order_items
  ADD COLUMN tax_rate_snapshot numeric NOT NULL DEFAULT 0 CHECK (tax_rate_snapshot >= 0 AND tax_rate_snapshot <= 100),
  ADD COLUMN tax_note_snapshot text NOT NULL DEFAULT '' CHECK (char_length(tax_note_snapshot) <= 100);

ALTER TABLE public.online_order_items
  ADD COLUMN tax_rate_snapshot numeric NOT NULL DEFAULT 0 CHECK (tax_rate_snapshot >= 0 AND tax_rate_snapshot <= 100),
  ADD COLUMN tax_note_snapshot text NOT NULL DEFAULT '' CHECK (char_length(tax_note_snapshot) <= 100);

-- Every stock change of an item looks up its storefront copies.
CREATE INDEX catalogue_items_local_item_idx ON public.catalogue_items (business_id, local_item_id)
  WHERE local_item_id IS NOT NULL;

-- Items already published before now were copied at their price as the item stores it. Those
-- priced without tax get their tax added to the price they were published at (the last sync's,
-- not the item's price of today: a change the owner has not synced yet stays unsynced); those
-- priced with tax keep their price. Either way the tax is named. Orders placed before now keep
-- the totals their shoppers were shown.
UPDATE public.catalogue_items c
   SET sell_price = CASE WHEN i.pricing_mode = 'exclusive'
                         THEN round(round(c.sell_price, 2) * (1 + r.total_rate / 100), 2)
                         ELSE c.sell_price END,
       tax_rate = r.total_rate,
       tax_note = 'incl. ' || rtrim(to_char(r.total_rate, 'FM999990.99'), '.') || '% ' || upper(r.tax_category)
  FROM public.items i
  JOIN public.tax_rates r ON r.id = i.tax_rate_id AND r.business_id = i.business_id
  JOIN public.business_profiles p ON p.business_id = i.business_id
 WHERE c.local_item_id = i.id AND c.business_id = i.business_id
   AND r.total_rate > 0 AND p.tax_system_enabled AND btrim(p.state) <> '';

-- The storefront's stock follows the shop's from now on; copies made before take it now.
UPDATE public.catalogue_items c
   SET stock_value = i.stock, in_stock = i.stock > 0
  FROM public.items i
 WHERE c.local_item_id = i.id AND c.business_id = i.business_id
   AND (c.stock_value IS DISTINCT FROM i.stock OR c.in_stock IS DISTINCT FROM (i.stock > 0));

-- The storefront shows the business's contact details (its profile's copy, written by the
-- application) for a store that is on, as it shows its name.
GRANT SELECT (owner_name, phone, email, address, state, gst_number) ON public.businesses TO anon;
